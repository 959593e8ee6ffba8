// mugwright-filter PLUGIN ENTRY [--window ID]: runs one filter plug-in for the editor, which
// shares a small header (fd 3) and talks on a socket (fd 4). The plug-in's data blocks live in
// memory of their own that the editor maps, to fill them from its picture and to write them
// back, so a plug-in that crashes or scribbles takes only this process with it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <poll.h>

#include <csignal>
#include <deque>
#include <vector>
#include <cstdio>
#include <cstring>
#include <string>

#include "filters/core/FilterChannel.h"
#include "filters/core/PSFilterHost.h"

using namespace filters;
namespace ch = filters::channel;

namespace {

class TSharedBuffer : public TDataBuffer {
 public:
  explicit TSharedBuffer(std::size_t size) {
    Fd = memfd_create("mugwright-filter-block", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // Sealed against shrinking, so the editor can read it without fearing a fault.
    if (Fd < 0 || ftruncate(Fd, off_t(size)) != 0 || fallocate(Fd, 0, 0, off_t(size)) != 0 ||
        fcntl(Fd, F_ADD_SEALS, F_SEAL_SHRINK) != 0)
      throw std::bad_alloc();
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, Fd, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    Data = static_cast<std::uint8_t*>(p);
    Size = size;
  }
  ~TSharedBuffer() override {
    if (Data) munmap(Data, Size);
    if (Fd >= 0) close(Fd);
  }
  int Fd = -1;
};

[[noreturn]] void Lost() { _exit(3); }

// Blocks handed to the editor stay alive until it says it has written them back; the editor
// answers in order, so the oldest is the first to come back. Waiting for each answer before
// going on would cost a round trip between the processes for every block.
class TChildHost : public TPSFilterHost {
 public:
  TChildHost(int socket, ch::TSharedHeader* header) : FSocket(socket), FHeader(header) {
    OnTestAbort = [this](bool& abort) {
      if (FHeader->Abort.load(std::memory_order_relaxed)) abort = true;
    };
    OnProgress = [this](int done, int total) {
      ch::TPacket p;
      p.Kind = ch::TKind::Progress;
      p.A = done;
      p.B = total;
      if (!ch::Send(FSocket, p)) Lost();
    };
    OnColorServices = [this](TColorServicesInfo& info) {
      if (info.SelectorID != 0) return;
      ch::TPacket p;
      p.Kind = ch::TKind::PickColor;
      std::memcpy(p.Colors, info.Colors, sizeof p.Colors);
      if (!ch::Send(FSocket, p)) Lost();
      const auto reply = AwaitReply(ch::TKind::ColorReply);
      if (reply.Packet.A) std::memcpy(info.Colors, reply.Packet.Colors, sizeof info.Colors);
    };
    OnParameterDialog = [this](TParameterDialog& dialog) {
      ch::TPacket p;
      p.Kind = ch::TKind::ShowDialog;
      if (!ch::Send(FSocket, p, EncodeParameterDialog(dialog))) Lost();
      const auto reply = AwaitReply(ch::TKind::DialogReply);
      if (!reply.Packet.A) return false;
      if (!DecodeParameterValues(reply.Payload, dialog)) Lost();
      return true;
    };
  }

  // Waits until the editor has written back every block sent.
  void Drain() {
    while (!FPending.empty()) AwaitReply(ch::TKind::Ack);
  }

 protected:
  std::unique_ptr<TDataBuffer> NewDataBuffer(std::size_t size) override {
    TakeAcks(false);
    // A buffer the editor is done with is reused: its pages are already there.
    for (auto it = FFree.begin(); it != FFree.end(); ++it)
      if ((*it)->Size >= size) {
        std::unique_ptr<TDataBuffer> b = std::move(*it);
        FFree.erase(it);
        return b;
      }
    return std::make_unique<TSharedBuffer>(size);
  }
  void ReleaseDataBuffer(std::unique_ptr<TDataBuffer> buffer) override {
    for (auto& p : FPending)
      if (p.Buffer == buffer.get()) {
        p.Owned = std::move(buffer);
        return;
      }
    if (FFree.size() < 4) FFree.push_back(std::move(buffer));
  }
  void WriteBackBlock(const TDataBlock& block) override {
    if (!SendBlock(ch::TKind::WriteBack, block)) return;
    FPending.push_back({block.Buffer, nullptr});
  }
  void FillBlock(const TDataBlock& block) override {
    if (SendBlock(ch::TKind::ReadBlock, block)) AwaitReply(ch::TKind::BlockFilled);
  }

 private:
  struct TPendingBlock {
    TDataBuffer* Buffer;
    std::unique_ptr<TDataBuffer> Owned;  // once the host let go of it
  };

  bool SendBlock(ch::TKind kind, const TDataBlock& block) {
    const auto* shared = static_cast<const TSharedBuffer*>(block.Buffer);
    if (!shared) return false;
    ch::TPacket p;
    p.Kind = kind;
    p.A = block.Step;
    p.Rect = block.Rect;
    p.LoPlane = block.LoPlane;
    p.HiPlane = block.HiPlane;
    p.RowBytes = block.RowBytes;
    p.Size = shared->Size;
    p.Offset = std::uint64_t(block.Data - shared->Data);
    if (!ch::Send(FSocket, p, {}, shared->Fd)) Lost();
    return true;
  }

  // Takes the answers that have come; waits for one when `wait` is set.
  void TakeAcks(bool wait) {
    while (!FPending.empty()) {
      if (!wait) {
        pollfd pfd{FSocket, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0) return;
      }
      auto r = ch::Receive(FSocket);
      if (!r || r->Packet.Kind != ch::TKind::Ack) Lost();
      if (r->Fd >= 0) close(r->Fd);
      Acked();
      wait = false;
    }
  }
  void Acked() {
    TPendingBlock done = std::move(FPending.front());
    FPending.pop_front();
    if (done.Owned && FFree.size() < 4) FFree.push_back(std::move(done.Owned));
  }
  ch::TReceived AwaitReply(ch::TKind kind) {
    for (;;) {
      auto r = ch::Receive(FSocket);
      if (!r) Lost();
      if (r->Fd >= 0) close(r->Fd);
      if (r->Packet.Kind == ch::TKind::Ack && !FPending.empty()) {
        Acked();
        if (kind == ch::TKind::Ack) return std::move(*r);
        continue;
      }
      if (r->Packet.Kind != kind) Lost();
      return std::move(*r);
    }
  }

  int FSocket;
  ch::TSharedHeader* FHeader;
  std::deque<TPendingBlock> FPending;
  std::vector<std::unique_ptr<TDataBuffer>> FFree;
};

std::vector<std::uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

int main(int argc, char** argv) {
  // Ends with the editor.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 3;
  if (argc < 3) {
    std::fprintf(stderr, "usage: mugwright-filter PLUGIN ENTRY [--window ID]\n");
    return 2;
  }
  const std::string plugin = argv[1], entry = argv[2];
  std::uintptr_t window = 0;
  for (int i = 3; i + 1 < argc; i += 2)
    if (std::strcmp(argv[i], "--window") == 0) window = std::strtoull(argv[i + 1], nullptr, 10);

  const int socket = ch::kChildSocketFd;
  auto start = ch::Receive(socket);
  if (!start || start->Packet.Kind != ch::TKind::Start) return 3;
  void* head = mmap(nullptr, ch::kSharedSize, PROT_READ, MAP_SHARED, ch::kChildSharedFd, 0);
  if (head == MAP_FAILED) return 3;
  auto* header = static_cast<ch::TSharedHeader*>(head);
  if (header->Magic != ch::kSharedMagic || header->Width <= 0 || header->Height <= 0) return 3;

  TChildHost host(socket, header);
  // Both pictures live in the editor: every block is filled and written back there.
  host.SetBuffers({nullptr, header->Width, header->Height}, {nullptr, header->Width, header->Height});
  host.SetHostHandle(reinterpret_cast<void*>(window));
  host.SetExecuteLast(start->Packet.A != 0);
  host.SetColors(start->Packet.Fore, start->Packet.Back);
  host.SetParameterBytes(start->Payload);
  std::intptr_t data = std::intptr_t(start->Packet.Offset);

  ch::TPacket done;
  if (!host.LoadPlugin(plugin, entry, &data)) {
    done.Kind = ch::TKind::LoadFailed;
    ch::Send(socket, done, Text(host.LoadError()));
    return 1;
  }
  try {
    const bool finished = host.ExecuteFilter();
    host.Drain();
    done.Kind = ch::TKind::Done;
    done.A = finished ? 1 : 0;
    done.Offset = std::uint64_t(data);
    ch::Send(socket, done, host.ParameterBytes());
  } catch (const EPhotoshopError& e) {
    done.Kind = ch::TKind::Failed;
    done.A = e.Code;
    ch::Send(socket, done, Text(host.ErrorString()));
  } catch (const std::bad_alloc&) {
    done.Kind = ch::TKind::Failed;
    done.A = kMemFullErr;
    ch::Send(socket, done);
  }
  // A plug-in's own clean-up is not worth waiting for.
  _exit(0);
}
