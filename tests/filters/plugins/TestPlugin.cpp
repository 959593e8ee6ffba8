// Plug-ins that misbehave on purpose, for the host's tests; MW_TEST_KIND picks which one.
//   1 "Probe...": does what its parameter handle says and writes down what it saw there
//   2 "Crash...": writes through a null pointer
//   3 "Hang...": never returns from its first band
//   4 "Error...": returns the code in MW_TEST_FILTER_ERROR from the selector in MW_TEST_FILTER_SELECTOR
//   5 "Outside...": asks for a rectangle that lies wholly outside the picture
//   6 "Scribble...": overwrites the host's memory around its buffers, then crashes
//   7 "Forge...": at the parameters selector sends the editor a parameter dialog packet of its
//     own making, the payload's bytes in hex in MW_TEST_DIALOG_BYTES, and waits for the answer
#include <cstdlib>
#include <cstring>

#include "filters/plugins/PluginKit.h"
#include "tests/filters/plugins/ProbeScript.h"
#if MW_TEST_KIND == 7
#include <sys/socket.h>

#include <string>
#include <vector>

#include "filters/core/FilterChannel.h"
#endif

using namespace filters;

#if MW_TEST_KIND == 1
namespace {

// Returns the script locked in place, or null when there is no handle or its size differs from
// TScript's; the size is the only check that the handle holds a script.
probe::TScript* Script(TFilterRecord* r) {
  if (!r->Parameters || r->HandleProcs->GetSizeProc(r->Parameters) != std::int32_t(sizeof(probe::TScript)))
    return nullptr;
  return static_cast<probe::TScript*>(r->HandleProcs->LockProc(r->Parameters, 0));
}

// Plane ranges include both ends, so the default 0 to 2 covers three planes. A negative output
// plane falls back on its own: OutLo 1 with OutHi -1 and Hi 2 gives output planes 1 to 2.
void Request(TFilterRecord* r, const probe::TRequest& q) {
  r->InRect = q.In;
  r->OutRect = q.Out;
  r->InLoPlane = q.Lo;
  r->InHiPlane = q.Hi;
  r->OutLoPlane = q.OutLo < 0 ? q.Lo : q.OutLo;
  r->OutHiPlane = q.OutHi < 0 ? q.Hi : q.OutHi;
  r->InputRate = q.InputRate;
}

// Handles one selector call: note it, fail if the script says so, then sample the host at prepare,
// ask for the first rectangle at start and work through the bands at continue. Without a script
// the parameters selector still succeeds, while the others report bad parameters.
void Probe(std::int16_t selector, TFilterRecord* r, std::int16_t* result) {
  probe::TScript* s = Script(r);
  if (!s) {
    if (selector == kSelectorParameters) return;
    *result = kFilterBadParameters;
    return;
  }
  // Noted before the failure check, so a selector told to fail still shows up in the list.
  if (s->SelectorCount < 8) s->Selectors[s->SelectorCount++] = selector;
  if (selector == s->FailSelector) {
    *result = s->FailCode;
    return;
  }
  if (selector == kSelectorPrepare) {
    s->ImageSize = r->ImageSize;
    s->HostSig = r->HostSig;
    s->Planes = r->Planes;
    s->ImageMode = r->ImageMode;
    s->FilterCase = r->FilterCase;
    s->DummyPlaneValue = r->DummyPlaneValue;
    s->ImageHRes = r->ImageHRes;
    s->Depth = r->Depth;
    s->CannotUndo = r->CannotUndo;
    s->BufferVersion = r->BufferProcs->BufferProcsVersion;
    s->BufferCount = r->BufferProcs->NumBufferProcs;
    s->HandleVersion = r->HandleProcs->HandleProcsVersion;
    s->HandleCount = r->HandleProcs->NumHandleProcs;
    s->PropertyVersion = r->PropertyProcs->PropertyProcsVersion;
    s->PropertyCount = r->PropertyProcs->NumPropertyProcs;
    TBufferID b = nullptr;
    s->BufferZeroErr = r->BufferProcs->AllocateProc(0, &b);
    s->BufferAllocErr = r->BufferProcs->AllocateProc(1000, &b);
    if (b) {
      auto* p = static_cast<std::uint8_t*>(r->BufferProcs->LockProc(b, 0));
      // Touching the last of the 1000 bytes shows that the buffer can be written up to its end.
      p[999] = 1;
      r->BufferProcs->UnlockProc(b);
      r->BufferProcs->FreeProc(b);
    }
    THandle h = r->HandleProcs->NewProc(10);
    s->HandleSize = r->HandleProcs->GetSizeProc(h);
    // Two locks stand while the handle is resized, so HandleResized shows how the host treats
    // growing a locked handle.
    r->HandleProcs->LockProc(h, 0);
    r->HandleProcs->LockProc(h, 0);
    r->HandleProcs->SetSizeProc(h, 20);
    s->HandleResized = r->HandleProcs->GetSizeProc(h);
    r->HandleProcs->DisposeProc(h);
    std::intptr_t simple = 0;
    THandle complex = nullptr;
    s->PropertyErr = r->PropertyProcs->GetPropertyProc(0x3842494D, 0x6E756D62, 0, &simple, &complex);
    const void* suite = &simple;
    s->SuiteErr = r->SSPBasic->AcquireSuite("PSDescriptor", 1, &suite);
    TColorServicesInfo info{};
    info.SelectorID = 1;
    r->ColorServices(&info);
    s->ColorInfoSize = info.InfoSize;
  }
  if (selector == kSelectorStart) {
    if (s->RequestCount > 0) Request(r, s->Requests[0]);
  }
  if (selector == kSelectorContinue) {
    // Continues counts all bands, but just the first eight have a slot in Seen.
    const int i = s->Continues++;
    if (i >= 0 && i < 8) {
      probe::TSeen& seen = s->Seen[i];
      seen.InData = std::intptr_t(r->InData);
      seen.OutData = std::intptr_t(r->OutData);
      seen.InRowBytes = r->InRowBytes;
      seen.OutRowBytes = r->OutRowBytes;
      seen.InColumnBytes = r->InColumnBytes;
      seen.InPlaneBytes = r->InPlaneBytes;
      if (r->InData) std::memcpy(seen.FirstIn, r->InData, std::min<int>(6, r->InColumnBytes * 2));
      if (r->OutData) std::memcpy(seen.FirstOut, r->OutData, std::min<int>(3, r->OutColumnBytes));
    }
    if (s->ScribbleIn && r->InData) std::memset(r->InData, 0xEE, std::min<int>(6, r->InColumnBytes * 2));
    if (r->OutData) {
      const int planes = r->OutHiPlane - r->OutLoPlane + 1;
      // Clipped to the picture: columns -5 to 130 of a 120-wide picture give 120. A rectangle
      // wholly outside gives zero or less and the loops write nothing.
      const int w = std::min(r->OutRect.Right, r->ImageSize.H) - std::max(r->OutRect.Left, 0);
      const int h = std::min(r->OutRect.Bottom, r->ImageSize.V) - std::max(r->OutRect.Top, 0);
      for (int y = 0; y < h; ++y) {
        auto* row = static_cast<std::uint8_t*>(r->OutData) + std::ptrdiff_t(y) * r->OutRowBytes;
        for (int x = 0; x < w; ++x)
          for (int p = 0; p < planes; ++p) row[x * planes + p] = s->OutValue[r->OutLoPlane + p];
      }
    }
    // After the last request, or the eighth, empty rectangles end the run.
    const int next = i + 1;
    if (next < s->RequestCount && next < 8)
      Request(r, s->Requests[next]);
    else
      r->InRect = r->OutRect = {0, 0, 0, 0};
  }
  r->HandleProcs->UnlockProc(r->Parameters);
}

}  // namespace
#endif

#if MW_TEST_KIND == 7
namespace {

// Writes straight onto the socket to the editor, past the host that would never send this.
void Forge() {
  namespace ch = filters::channel;
  const char* hex = std::getenv("MW_TEST_DIALOG_BYTES");
  // Room for the packet header is kept at the front and filled last, because PayloadSize is known
  // only after the hex is read. Digits go in pairs, so "0a01" adds two bytes and a lone final
  // digit is dropped.
  std::vector<std::uint8_t> bytes(sizeof(ch::TPacket));
  for (const char* p = hex ? hex : ""; p[0] && p[1]; p += 2)
    bytes.push_back(std::uint8_t(std::strtoul(std::string(p, 2).c_str(), nullptr, 16)));
  ch::TPacket packet;
  packet.Kind = ch::TKind::ShowDialog;
  packet.PayloadSize = std::uint32_t(bytes.size() - sizeof packet);
  std::memcpy(bytes.data(), &packet, sizeof packet);
  // MSG_NOSIGNAL turns a closed socket into an error instead of a signal that would end this
  // process.
  send(ch::kChildSocketFd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  char reply[sizeof(ch::TPacket) + 4096];
  // The answer is not looked at; the call just holds the plug-in until the editor replies or
  // closes the socket.
  recv(ch::kChildSocketFd, reply, sizeof reply, 0);
}

}  // namespace
#endif

extern "C" __attribute__((visibility("default"))) void TestMain(std::int16_t selector, TFilterRecord* r,
                                                                  std::intptr_t*, std::int16_t* result) {
  *result = kNoErr;
#if MW_TEST_KIND == 1
  Probe(selector, r, result);
#elif MW_TEST_KIND == 7
  (void)r;
  if (selector == kSelectorParameters) Forge();
#else
  if (selector == kSelectorStart) {
#if MW_TEST_KIND == 5
    // Rectangles run top, left, bottom, right: a 120 × 90 picture gives 100, 130, 110, 140, past
    // both edges.
    r->InRect = r->OutRect = {r->ImageSize.V + 10, r->ImageSize.H + 10, r->ImageSize.V + 20, r->ImageSize.H + 20};
#else
    r->InRect = r->OutRect = {0, 0, r->ImageSize.V, r->ImageSize.H};
#endif
    r->InLoPlane = r->OutLoPlane = 0;
    r->InHiPlane = r->OutHiPlane = 2;
  }
#if MW_TEST_KIND == 4
  const char* sel = std::getenv("MW_TEST_FILTER_SELECTOR");
  // Unset variables mean code -1 at the start selector.
  if (selector == (sel ? std::atoi(sel) : kSelectorStart)) {
    const char* code = std::getenv("MW_TEST_FILTER_ERROR");
    *result = std::int16_t(code ? std::atoi(code) : -1);
    return;
  }
#endif
  if (selector != kSelectorContinue) return;
  if (!r->InData || !r->OutData) {
    *result = kFilterBadParameters;
    return;
  }
  // Half the picture is changed before anything goes wrong, so the host must put it back.
  std::memset(r->OutData, 0, std::size_t(r->OutRowBytes) * (r->ImageSize.V / 2));
  r->AdvanceState();
#if MW_TEST_KIND == 2
  *static_cast<volatile int*>(nullptr) = 1;
#elif MW_TEST_KIND == 3
  // The volatile read keeps the compiler from assuming that the loop ends and removing it.
  for (volatile int forever = 1; forever;) {
  }
#elif MW_TEST_KIND == 6
  auto* p = static_cast<std::uint8_t*>(r->OutData);
  // Every eighth byte is hit, from 64 KiB before the output buffer to 16 MiB after it. Meeting
  // unmapped memory ends the process here; otherwise the null write below does.
  for (std::ptrdiff_t i = -(1 << 16); i < (1 << 24); i += 8) p[i] = 0xAB;
  *static_cast<volatile int*>(nullptr) = 1;
#endif
  r->InRect = r->OutRect = {0, 0, 0, 0};
#endif
}

// The three strings appear twice because the first set gives the array's size at compile time;
// both must match, and the last must be the exported function's name. `used` keeps the data in the
// binary although no code refers to it.
#define MW_TEST_PLUGIN(NAME) \
  __attribute__((section(".pipl"), used)) constexpr auto mw_pipl = pk::MakePipl<pk::PiplSize("Test", NAME, "TestMain")>("Test", NAME, "TestMain");
#if MW_TEST_KIND == 1
MW_TEST_PLUGIN("Probe...")
#elif MW_TEST_KIND == 2
MW_TEST_PLUGIN("Crash...")
#elif MW_TEST_KIND == 3
MW_TEST_PLUGIN("Hang...")
#elif MW_TEST_KIND == 4
MW_TEST_PLUGIN("Error...")
#elif MW_TEST_KIND == 5
MW_TEST_PLUGIN("Outside...")
#elif MW_TEST_KIND == 6
MW_TEST_PLUGIN("Scribble...")
#elif MW_TEST_KIND == 7
MW_TEST_PLUGIN("Forge...")
#endif
