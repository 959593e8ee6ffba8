#include "filters/core/FilterRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>

#include "filters/core/FilterChannel.h"
#include "filters/core/PSPIPL.h"
#include "gr/Bitmap32.h"

extern char** environ;

namespace filters {

namespace ch = channel;
using Clock = std::chrono::steady_clock;

namespace {

class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

class TMapping {
 public:
  TMapping(void* p, std::size_t size) : p_(p), size_(size) {}
  ~TMapping() {
    if (p_ != MAP_FAILED && p_) munmap(p_, size_);
  }
  TMapping(const TMapping&) = delete;
  TMapping& operator=(const TMapping&) = delete;
  bool Ok() const { return p_ != MAP_FAILED && p_; }
  std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(p_); }

 private:
  void* p_;
  std::size_t size_;
};

// The child's block memory mapped here, by its inode: the child reuses its buffers, so each is
// mapped once a run.
struct TBlockMappings {
  struct TEntry {
    ino_t Inode;
    std::size_t Size;
    std::unique_ptr<TMapping> Map;
  };
  std::vector<TEntry> Entries;
  std::uint8_t* Get(int fd, ino_t inode, std::size_t size) {
    for (const TEntry& e : Entries)
      if (e.Inode == inode && e.Size >= size) return e.Map->Bytes();
    auto map = std::make_unique<TMapping>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0), size);
    if (!map->Ok()) return nullptr;
    std::uint8_t* bytes = map->Bytes();
    Entries.push_back({inode, size, std::move(map)});
    return bytes;
  }
};

// The block a packet describes, and the start of its bytes in the child's memory, after
// checking that every byte it touches lies in memory the child can no longer take away.
// `clip` cuts the rectangle to the picture (a write-back may reach beyond it); otherwise it
// must lie inside. Null when the packet lies, or when nothing of a clipped block is left (`empty`).
std::uint8_t* MapBlock(const ch::TReceived& r, int width, int height, bool clip, TBlockMappings& mappings,
                       TDataBlock& block, bool& empty) {
  empty = false;
  const ch::TPacket& p = r.Packet;
  if (r.Fd < 0) return nullptr;
  const int seals = fcntl(r.Fd, F_GET_SEALS);
  struct stat st {};
  if (seals < 0 || !(seals & F_SEAL_SHRINK) || fstat(r.Fd, &st) != 0 || std::uint64_t(st.st_size) < p.Size)
    return nullptr;
  block = TDataBlock{};
  block.Rect = p.Rect;
  block.LoPlane = p.LoPlane;
  block.HiPlane = p.HiPlane;
  block.RowBytes = p.RowBytes;
  const int planes = block.Planes();
  if (p.LoPlane < 0 || p.HiPlane > 2 || planes <= 0 || p.RowBytes < 0) return nullptr;
  std::int64_t left = p.Rect.Left, top = p.Rect.Top, right = p.Rect.Right, bottom = p.Rect.Bottom;
  if (clip) {
    if (left < -(1 << 30) || top < -(1 << 30)) return nullptr;
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min<std::int64_t>(right, width);
    bottom = std::min<std::int64_t>(bottom, height);
    if (left >= right || top >= bottom) {
      empty = true;
      return nullptr;
    }
  } else if (left < 0 || top < 0 || right > width || bottom > height || left >= right || top >= bottom ||
             std::int64_t(p.RowBytes) < (right - left) * planes) {
    return nullptr;
  }
  // The last byte touched: the last row's last pixel.
  const std::int64_t end = std::int64_t(p.Offset) + (bottom - 1 - p.Rect.Top) * std::int64_t(p.RowBytes) +
                           (right - p.Rect.Left) * planes;
  if (p.Offset > p.Size || end > std::int64_t(p.Size)) return nullptr;
  std::uint8_t* bytes = mappings.Get(r.Fd, st.st_ino, p.Size);
  return bytes ? bytes + p.Offset : nullptr;
}

// Writes a block the child handed over into the picture; false when the packet lies.
bool WriteBack(const ch::TReceived& r, TPixelView picture, TBlockMappings& mappings) {
  TDataBlock block;
  bool empty = false;
  const std::uint8_t* bytes = MapBlock(r, picture.Width, picture.Height, true, mappings, block, empty);
  if (!bytes) return empty;
  WriteBlockPixels(block, bytes, picture);
  return true;
}

// Fills a block the child asked for from the input picture, every Step-th row and column.
bool ReadBlock(const ch::TReceived& r, TPixelView input, TBlockMappings& mappings) {
  const int step = r.Packet.A;
  if (step < 1 || step > std::max(input.Width, input.Height)) return false;
  TDataBlock block;
  bool empty = false;
  std::uint8_t* bytes = MapBlock(r, (input.Width + step - 1) / step, (input.Height + step - 1) / step, false,
                                 mappings, block, empty);
  if (!bytes) return false;
  block.Step = step;
  ReadBlockPixels(block, input, bytes);
  return true;
}

// Keeps this thread and the child on the processor this thread runs on while they work: they
// take turns on every block, and a block written on one processor and read on another crosses
// between their caches, which on a machine of several core groups costs more than the
// separate process saves. The caller's code (events, dialogs) runs with the thread's own
// processors, so that nothing it starts, such as a thread that counts the processors it may
// use, is held to one; they come back for good at the end.
class TSameProcessor {
 public:
  explicit TSameProcessor(pid_t child) {
    const int here = sched_getcpu();
    if (here < 0 || pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < 2)
      return;
    CPU_ZERO(&one_);
    CPU_SET(here, &one_);
    if (pthread_setaffinity_np(pthread_self(), sizeof one_, &one_) != 0) return;
    pinned_ = true;
    sched_setaffinity(child, sizeof one_, &one_);
  }
  ~TSameProcessor() { Release(); }
  TSameProcessor(const TSameProcessor&) = delete;
  TSameProcessor& operator=(const TSameProcessor&) = delete;

  // Runs f with the thread's own processors.
  template <class F>
  auto Outside(F&& f) {
    struct TBack {
      TSameProcessor& s;
      ~TBack() {
        if (s.pinned_) pthread_setaffinity_np(pthread_self(), sizeof s.one_, &s.one_);
      }
    } back{*this};
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
    return f();
  }

 private:
  void Release() {
    if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
    pinned_ = false;
  }
  cpu_set_t before_, one_;
  bool pinned_ = false;
};

std::string ExitPhrase(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "crashed (" + std::string(name ? name : "signal " + std::to_string(sig)) + ")";
  }
  if (WIFEXITED(status)) return "ended unexpectedly (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  return "ended unexpectedly";
}

}  // namespace

std::string FilterFailureMessage(const std::string& pluginName, const std::exception& failure) {
  if (dynamic_cast<const EPhotoshopError*>(&failure))
    return "The filter plug-in \"" + pluginName + "\" failed: " + failure.what();
  return "The filter plug-in \"" + pluginName + "\" " + failure.what() + ".";
}

std::string DefaultFilterProgram() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path(".") : self.parent_path()) / "mugwright-filter";
}

bool RunPlugin(TPIPLManager& plugin, TFilterJob& job, TPixelView picture, const TFilterEvents& events) {
  if (plugin.Kind() == TPluginKind::Windows)
    throw EFilterProcessError("is a Windows plug-in and cannot run on this system");
  job.PluginFile = plugin.PluginName();
  job.EntryPoint = plugin.GetEntryPoint();
  job.PluginData = plugin.PluginData;
  const bool ok = RunFilterProcess(job, picture, events);
  plugin.PluginData = job.PluginData;
  return ok;
}

bool RunFilterProcess(TFilterJob& job, TPixelView picture, const TFilterEvents& events) {
  if (!picture.Bits || picture.Width <= 0 || picture.Height <= 0) return false;
  const std::size_t bytes = std::size_t(picture.Width) * picture.Height * sizeof(gr::TColor32);
  TFd shared(memfd_create("mugwright-filter-header", MFD_CLOEXEC));
  if (shared.Get() < 0 || ftruncate(shared.Get(), off_t(ch::kSharedSize)) != 0)
    throw EFilterProcessError("could not be started (no shared memory)");
  TMapping map(mmap(nullptr, ch::kSharedSize, PROT_READ | PROT_WRITE, MAP_SHARED, shared.Get(), 0), ch::kSharedSize);
  if (!map.Ok()) throw EFilterProcessError("could not be started (no shared memory)");
  auto* header = new (map.Bytes()) ch::TSharedHeader{ch::kSharedMagic, picture.Width, picture.Height, {0}};
  // The input stays as it was while its blocks are asked for, and puts the picture back when the
  // run does not end well.
  std::vector<gr::TColor32, gr::TDefaultInitAllocator<gr::TColor32>> kept;
  try {
    kept.resize(std::size_t(picture.Width) * picture.Height);
  } catch (const std::bad_alloc&) {
    throw EFilterProcessError("could not be given the picture (out of memory)");
  }
  std::memcpy(kept.data(), picture.Bits, bytes);
  const TPixelView input{kept.data(), picture.Width, picture.Height};
  auto restore = [&] { std::memcpy(picture.Bits, kept.data(), bytes); };

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    throw EFilterProcessError("could not be started (no socket)");
  TFd mine(pair[0]), theirs(pair[1]);
  // Above the numbers the child gets, so that the two moves cannot overwrite each other.
  TFd sharedHigh(fcntl(shared.Get(), F_DUPFD_CLOEXEC, 10)), theirsHigh(fcntl(theirs.Get(), F_DUPFD_CLOEXEC, 10));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sharedHigh.Get(), ch::kChildSharedFd);
  posix_spawn_file_actions_adddup2(&actions, theirsHigh.Get(), ch::kChildSocketFd);
  std::vector<std::string> args{job.Program, job.PluginFile, job.EntryPoint};
  if (job.Window) {
    args.push_back("--window");
    args.push_back(std::to_string(job.Window));
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, job.Program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  theirs.Reset();
  theirsHigh.Reset();
  sharedHigh.Reset();
  if (spawned != 0) throw EFilterProcessError("could not be started (" + job.Program + ": " + strerror(spawned) + ")");
  TSameProcessor sameProcessor(pid);

  bool reaped = false;
  int status = 0;
  auto reap = [&](bool kill) {
    if (reaped) return;
    if (kill) ::kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
  };
  // Whatever leaves this function leaves no process behind.
  struct TReaper {
    std::function<void()> f;
    ~TReaper() { f(); }
  } reaper{[&] { reap(true); }};

  ch::TPacket start;
  start.Kind = ch::TKind::Start;
  start.A = job.ExecuteLast ? 1 : 0;
  start.Offset = std::uint64_t(job.PluginData);
  start.Fore = job.ForeColor;
  start.Back = job.BackColor;
  ch::Send(mine.Get(), start, job.Parameters);

  std::optional<ch::TReceived> outcome;
  TBlockMappings mappings;
  bool stopRequested = false;
  Clock::time_point lastSign = Clock::now(), stopDeadline{};
  std::string fault;
  for (;;) {
    pollfd pfd{mine.Get(), POLLIN, 0};
    const int ready = poll(&pfd, 1, 20);
    if (ready > 0) {
      auto r = ch::Receive(mine.Get());
      if (!r) break;  // the child has gone
      TFd fd(r->Fd);
      lastSign = Clock::now();
      switch (r->Packet.Kind) {
        case ch::TKind::Progress:
          if (events.Progress) sameProcessor.Outside([&] { events.Progress(r->Packet.A, r->Packet.B); });
          break;
        case ch::TKind::ReadBlock: {
          if (!ReadBlock(*r, input, mappings)) {
            fault = "asked for a block outside the picture or its memory";
            break;
          }
          ch::TPacket filled;
          filled.Kind = ch::TKind::BlockFilled;
          ch::Send(mine.Get(), filled);
          break;
        }
        case ch::TKind::WriteBack: {
          if (!WriteBack(*r, picture, mappings)) {
            fault = "handed back a block outside its memory";
            break;
          }
          ch::TPacket ack;
          ack.Kind = ch::TKind::Ack;
          ch::Send(mine.Get(), ack);
          break;
        }
        case ch::TKind::PickColor: {
          ch::TPacket reply;
          reply.Kind = ch::TKind::ColorReply;
          std::memcpy(reply.Colors, r->Packet.Colors, sizeof reply.Colors);
          reply.A = events.PickColor && sameProcessor.Outside([&] { return events.PickColor(reply.Colors); }) ? 1 : 0;
          ch::Send(mine.Get(), reply);
          lastSign = Clock::now();
          break;
        }
        case ch::TKind::ShowDialog: {
          auto dialog = DecodeParameterDialog(r->Payload);
          if (!dialog) {
            fault = "sent a parameter dialog the editor cannot show";
            break;
          }
          ch::TPacket reply;
          reply.Kind = ch::TKind::DialogReply;
          reply.A =
              !events.ShowParameterDialog || sameProcessor.Outside([&] { return events.ShowParameterDialog(*dialog); })
                  ? 1
                  : 0;
          ch::Send(mine.Get(), reply, EncodeParameterValues(*dialog));
          // However long the user took.
          lastSign = Clock::now();
          break;
        }
        case ch::TKind::Done:
        case ch::TKind::Failed:
        case ch::TKind::LoadFailed:
          outcome = std::move(*r);
          break;
        default:
          fault = "sent a message the editor does not know";
      }
      if (outcome || !fault.empty()) break;
    } else if (ready < 0 && errno != EINTR) {
      break;
    }
    const Clock::time_point now = Clock::now();
    if (!stopRequested && events.Idle && sameProcessor.Outside([&] { return events.Idle(); })) {
      stopRequested = true;
      header->Abort.store(1);
      stopDeadline = now + std::chrono::seconds(3);
    }
    if (stopRequested && now > stopDeadline) {
      reap(true);
      restore();
      return false;
    }
    if (!stopRequested && now - lastSign > std::chrono::milliseconds(job.TimeoutMs)) {
      if (events.KeepWaiting && sameProcessor.Outside([&] { return events.KeepWaiting(); })) {
        lastSign = Clock::now();
        continue;
      }
      reap(true);
      restore();
      throw EFilterProcessError("stopped responding and was ended");
    }
  }
  reap(!outcome || !fault.empty());
  if (!fault.empty()) {
    restore();
    throw EFilterProcessError(fault);
  }
  if (!outcome) {
    restore();
    throw EFilterProcessError(ExitPhrase(status));
  }
  const ch::TPacket& p = outcome->Packet;
  if (p.Kind == ch::TKind::LoadFailed) {
    restore();
    throw EFilterProcessError("could not be loaded: " + std::string(outcome->Payload.begin(), outcome->Payload.end()));
  }
  if (p.Kind == ch::TKind::Failed) {
    restore();
    throw EPhotoshopError(PhotoshopErrorMessage(p.A), p.A);
  }
  job.PluginData = std::intptr_t(p.Offset);
  job.Parameters = outcome->Payload;
  if (!p.A) restore();
  return p.A != 0;
}

}  // namespace filters
