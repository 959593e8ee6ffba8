/*
 * Loads a native filter plug-in and drives it through its selectors: parameters, prepare, start,
 * continue until no rectangle is asked for, then finish. The plug-in requests pixels by setting
 * rectangles in FFilterRecord; AdvanceState answers with blocks from BuildData and writes the
 * preceding output block to the picture. Callbacks are plain functions, so they reach their host
 * through the thread-local gRunning, which CallPlugin sets around each call. The parameter handle
 * moves between FParameters and the record, and ExecuteFilter takes it back however the run ends.
 * SetBuffers and LoadPlugin belong before ExecuteFilter.
 */
#include "filters/core/PSFilterHost.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <new>

#include "filters/core/PSPIPL.h"

namespace filters {

// What a THandle points to. Resizing can move Bytes, so an address from LockHandle holds only
// until the size changes.
struct THandleRec {
  std::vector<std::uint8_t> Bytes;
  int Locks = 0;
};

// What a TBufferID points to. Its size is fixed at allocation, so BufferLock gives the same
// address until BufferFree.
struct TBufferRec {
  std::vector<std::uint8_t> Bytes;
};

namespace {

// The host whose plug-in is running: the callbacks carry no context of their own.
thread_local TPSFilterHost* gRunning = nullptr;

// Total memory of the machine, not what is free now. The cast comes before the product so that it
// is computed in 64 bits.
std::int64_t PhysicalMemory() { return std::int64_t(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE); }

// Plane p of a colour: 0 red, 1 green, 2 blue.
constexpr int kPlaneShift[3] = {16, 8, 0};

// gRunning is null outside a plug-in call and on a thread the plug-in starts itself; each callback
// then gives a fixed answer, here "not aborted".
std::uint8_t CbTestAbort() { return gRunning ? gRunning->TestAbort() : 0; }
void CbProgress(std::int32_t done, std::int32_t total) {
  if (gRunning) gRunning->Progress(done, total);
}
TOSErr CbAdvanceState() { return gRunning ? gRunning->AdvanceState() : kFilterBadParameters; }
TOSErr CbColorServices(TColorServicesInfo* info) { return gRunning ? gRunning->ColorServices(info) : kParamErr; }
TOSErr CbDisplayPixels(const TPSPixelMap* source, const TFilterRect* rect, std::int32_t row, std::int32_t column,
                       void*) {
  return gRunning ? gRunning->DisplayPixels(source, rect, row, column) : kParamErr;
}

// A zero size is refused, unlike in NewHandle. The result is nulled first, so every failure after
// that leaves a null buffer, and a new buffer is zero-filled.
TOSErr BufferAllocate(std::int32_t size, TBufferID* buffer) {
  if (!buffer) return kParamErr;
  *buffer = nullptr;
  if (size == 0) return kNilHandleErr;
  if (size < 0) return kMemFullErr;
  // Out of memory becomes a result code, since the caller is plug-in code that expects a code and
  // not a C++ exception.
  try {
    *buffer = new TBufferRec{std::vector<std::uint8_t>(std::size_t(size))};
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  }
  return kNoErr;
}
// Buffers keep no lock count because their memory does not move, which is why BufferUnlock has
// nothing to do.
void* BufferLock(TBufferID buffer, std::uint8_t) { return buffer ? buffer->Bytes.data() : nullptr; }
void BufferUnlock(TBufferID) {}
void BufferFree(TBufferID buffer) { delete buffer; }
std::int64_t BufferSpace() { return PhysicalMemory(); }

THandle HandleNew(std::int32_t size) { return NewHandle(size); }
void HandleDispose(THandle h) { DisposeHandle(h); }
std::int32_t HandleGetSize(THandle h) { return HandleSize(h); }
// Growing keeps the old bytes and adds zeros; when memory runs out, the handle keeps its former
// size and contents.
TOSErr HandleSetSize(THandle h, std::int32_t size) {
  if (!h || size < 0) return kNilHandleErr;
  try {
    h->Bytes.resize(std::size_t(size));
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  }
  return kNoErr;
}
void* HandleLock(THandle h, std::uint8_t) { return LockHandle(h); }
void HandleUnlock(THandle h) {
  // An unlock without a matching lock is ignored, so the count stays at zero or above.
  if (h && h->Locks > 0) --h->Locks;
}
void HandleRecoverSpace(std::int32_t) {}

TOSErr PropertyGet(std::uint32_t signature, std::uint32_t key, std::int32_t index, std::intptr_t* simple,
                   THandle* complex) {
  return gRunning ? gRunning->GetProperty(signature, key, index, simple, complex) : kErrPlugInHostInsufficient;
}
TOSErr PropertySet(std::uint32_t signature, std::uint32_t key, std::int32_t index, std::intptr_t simple,
                   THandle complex) {
  return gRunning ? gRunning->SetProperty(signature, key, index, simple, complex) : kErrPlugInHostInsufficient;
}

std::int32_t DialogShow(const char* title, TDialogControl* controls, std::int32_t count) {
  return gRunning ? gRunning->ParameterDialog(title, controls, count) : kParamErr;
}
constexpr TParameterDialogSuite kDialogSuite{DialogShow};

// The name and the version must both match exactly; any other request gets a null suite and an
// error. The suite is a constant that outlives every plug-in, so it needs no count and
// SuiteRelease does nothing.
std::int32_t SuiteAcquire(const char* name, std::int32_t version, const void** suite) {
  if (!suite) return kParamErr;
  *suite = nullptr;
  if (name && std::strcmp(name, kParameterDialogSuiteName) == 0 && version == kParameterDialogSuiteVersion) {
    *suite = &kDialogSuite;
    return kNoErr;
  }
  return kErrPlugInHostInsufficient;
}
std::int32_t SuiteRelease(const char*, std::int32_t) { return 0; }
std::uint8_t SuiteIsEqual(const char*, const char*) { return 0; }
std::int32_t SuiteAllocate(std::size_t, void** block) {
  if (block) *block = nullptr;
  return 0;
}
std::int32_t SuiteFree(void*) { return 0; }
std::int32_t SuiteReallocate(void*, std::size_t, void** block) {
  if (block) *block = nullptr;
  return 0;
}
std::int32_t SuiteUndefined() { return 0; }

// Keeps every floating-point exception masked and rounding to nearest while a plug-in runs.
class TFloatingPointGuard {
 public:
  // The caller's environment is saved first, then feholdexcept clears the flags and stops traps,
  // and only then is rounding set. held_ merely receives the copy feholdexcept must write. The
  // destructor restores saved_ even when ExecuteFilter throws, so flags raised by the plug-in are
  // dropped.
  TFloatingPointGuard() {
    std::fegetenv(&saved_);
    std::feholdexcept(&held_);
    std::fesetround(FE_TONEAREST);
  }
  ~TFloatingPointGuard() { std::fesetenv(&saved_); }

 private:
  std::fenv_t saved_, held_;
};

// Sets gRunning for one call into the plug-in and puts the previous one back.
class TRunningScope {
 public:
  // Saving the old value lets runs nest on one thread: if a handler of host A runs host B,
  // gRunning goes from A to B and back to A.
  explicit TRunningScope(TPSFilterHost* host) : saved_(gRunning) { gRunning = host; }
  ~TRunningScope() { gRunning = saved_; }

 private:
  TPSFilterHost* saved_;
};

// Shared edges count as inside, so a rectangle contains itself.
bool Contains(const TFilterRect& outer, const TFilterRect& inner) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

}  // namespace

// A size of 0 gives a real handle with no bytes; null means a negative size or no memory. New
// bytes are zero.
THandle NewHandle(std::int32_t size) {
  if (size < 0) return nullptr;
  try {
    return new THandleRec{std::vector<std::uint8_t>(std::size_t(size)), 0};
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// Frees the memory whatever the lock count; null is allowed.
void DisposeHandle(THandle h) { delete h; }
std::int32_t HandleSize(THandle h) { return h ? std::int32_t(h->Bytes.size()) : 0; }
void* LockHandle(THandle h) {
  if (!h) return nullptr;
  ++h->Locks;
  return h->Bytes.data();
}

// Codes without an entry share one general text; CallPlugin also puts the number itself into
// EPhotoshopError.
std::string PhotoshopErrorMessage(int code) {
  switch (code) {
    case -30901: return "A requested property could not be found.";
    case -30900: return "The plug-in requires services not provided by this host.";
    case -30101: return "The plug-in does not support the current color mode.";
    case -30100: return "The plug-in received an erroneous parameter block.";
    case -111:
      return "Attempted to operate on a free block; GetHandleSize failson baseText or substitutionText "
             "[WhichZone failed (applied to free block)]";
    case -109:
      return "GetHandleSize fails on baseText or substitutionText; NIL master pointer [handle was NIL in "
             "HandleZone or other]";
    case -108: return "Ran out of memory [not enough room in heap zone]";
    case -50: return "Error in user parameter list";
    case -46: return "Volume is locked through software";
    case -45: return "File is locked";
    case -43: return "File not found; Folder not found; Edition container not found; Target not found";
    case -39: return "End of file; no additional data in the format";
    case -36: return "I/O error";
    case -34: return "Disk full";
    case -23:
      return "Requested read/write permission doesn't match driver's open permission, or Attempt to open RAM "
             "serial Driver failed";
    case -20: return "Driver can't respond to Write call";
    case -19: return "Driver can't respond to Read call";
    default: return "Unknown plug-in error.";
  }
}

// Clips the rectangle to the picture, so a block may reach over its edges. RowBytes may exceed the
// width times the planes, as it does when the block is a part of a cached one.
void WriteBlockPixels(const TDataBlock& block, const std::uint8_t* data, TPixelView out) {
  if (IsEmptyRect(block.Rect) || !data) return;
  const int left = std::max(block.Rect.Left, 0), top = std::max(block.Rect.Top, 0);
  const int right = std::min(block.Rect.Right, out.Width), bottom = std::min(block.Rect.Bottom, out.Height);
  const int planes = block.Planes();
  if (left >= right || top >= bottom || planes <= 0) return;
  const int lo = block.LoPlane;
  for (int y = top; y < bottom; ++y) {
    // The source starts at the clipped corner: with Rect.Left -2 and 3 planes, left is 0 and the
    // first byte used is 6 bytes into the row.
    const std::uint8_t* src = data + std::ptrdiff_t(y - block.Rect.Top) * block.RowBytes +
                              std::ptrdiff_t(left - block.Rect.Left) * planes;
    gr::TColor32* dst = out.Bits + std::size_t(y) * out.Width;
    // Shortcut for whole RGB pixels, with the same result as the general loop below.
    if (lo == 0 && planes == 3) {
      for (int x = left; x < right; ++x, src += 3)
        dst[x] = (dst[x] & 0xFF000000u) | gr::TColor32(src[0]) << 16 | gr::TColor32(src[1]) << 8 | src[2];
      continue;
    }
    for (int x = left; x < right; ++x, src += planes) {
      // Starting from the present colour keeps alpha and the planes the block lacks.
      gr::TColor32 c = dst[x];
      for (int p = 0; p < planes; ++p) {
        const int plane = lo + p;
        if (plane < 0 || plane > 2) continue;
        // For plane 1 and byte 0x80, bits 8 to 15 are cleared and 0x8000 is put in.
        c = (c & ~(0xFFu << kPlaneShift[plane])) | gr::TColor32(src[p]) << kPlaneShift[plane];
      }
      dst[x] = c;
    }
  }
}

// Does no clipping, unlike WriteBlockPixels: the rectangle must already lie inside the picture and
// the planes within 0 to 2, as BuildData ensures.
void ReadBlockPixels(const TDataBlock& block, TPixelView in, std::uint8_t* data) {
  const int planes = block.Planes(), w = block.Width(), h = block.Height(), step = block.Step, lo = block.LoPlane;
  const TFilterRect& cut = block.Rect;
  for (int y = 0; y < h; ++y) {
    // Rectangle coordinates count samples, so with a step of 2 sampled row 5 is picture row 10;
    // columns are scaled the same way below.
    const gr::TColor32* src = in.Bits + std::size_t(cut.Top + y) * step * in.Width;
    std::uint8_t* dst = data + std::size_t(y) * block.RowBytes;
    if (lo == 0 && planes == 3 && step == 1) {
      const gr::TColor32* s = src + cut.Left;
      for (int x = 0; x < w; ++x, dst += 3) {
        const gr::TColor32 c = s[x];
        dst[0] = std::uint8_t(c >> 16);
        dst[1] = std::uint8_t(c >> 8);
        dst[2] = std::uint8_t(c);
      }
      continue;
    }
    for (int x = 0; x < w; ++x) {
      const gr::TColor32 c = src[std::size_t(cut.Left + x) * step];
      for (int p = 0; p < planes; ++p) *dst++ = std::uint8_t(c >> kPlaneShift[lo + p]);
    }
  }
}

// In the first three tables the second number equals the count of routines after it, so the two
// must change together. FillRecord hands the plug-in pointers to these members, so they must stay
// in place during a run.
TPSFilterHost::TPSFilterHost() {
  FBufferProcs = {2, 5, BufferAllocate, BufferLock, BufferUnlock, BufferFree, BufferSpace};
  FHandleProcs = {1, 7, HandleNew, HandleDispose, HandleGetSize, HandleSetSize, HandleLock, HandleUnlock,
                  HandleRecoverSpace};
  FPropertyProcs = {1, 2, PropertyGet, PropertySet};
  FSPBasicSuite = {SuiteAcquire, SuiteRelease, SuiteIsEqual, SuiteAllocate, SuiteFree, SuiteReallocate,
                   SuiteUndefined};
}

TPSFilterHost::~TPSFilterHost() {
  UnloadPlugin();
  DisposeHandle(FParameters);
}

// The plug-in's own value stays in the manager and only its address is passed on, so the manager
// must outlive the runs.
bool TPSFilterHost::LoadPlugin(TPIPLManager& manager) {
  if (manager.Kind() != TPluginKind::Native) {
    UnloadPlugin();
    FLoadError = "a Windows plug-in";
    return false;
  }
  return LoadPlugin(manager.PluginName(), manager.GetEntryPoint(), &manager.PluginData);
}

// Unloads first, so a failed load never leaves the former plug-in callable. If the library opens
// but the routine is not found, the library stays open until UnloadPlugin, and CallPlugin makes no
// call because FEntryPoint is null.
bool TPSFilterHost::LoadPlugin(const std::string& fileName, const std::string& entryPoint, std::intptr_t* pluginData) {
  UnloadPlugin();
  FPluginData = pluginData ? pluginData : &FOwnPluginData;
  FLoadError.clear();
  // RTLD_NOW makes missing symbols fail here instead of in the middle of a run; RTLD_LOCAL keeps
  // the plug-in's symbols from resolving those of libraries loaded later.
  FPluginHandle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!FPluginHandle) {
    const char* e = dlerror();
    FLoadError = e ? e : "cannot be loaded";
    return false;
  }
  if (!entryPoint.empty()) FEntryPoint = reinterpret_cast<TPluginEntry>(dlsym(FPluginHandle, entryPoint.c_str()));
  if (!FEntryPoint) FLoadError = "no entry routine \"" + entryPoint + "\"";
  return FEntryPoint != nullptr;
}

// Both pointers are cleared, so a second call does nothing and a closed library's routine cannot
// be called.
void TPSFilterHost::UnloadPlugin() {
  if (FPluginHandle) dlclose(FPluginHandle);
  FPluginHandle = nullptr;
  FEntryPoint = nullptr;
}

// Turns a result code into control flow: 0 goes on, a positive code or kUserCanceledErr stops
// quietly with false, and other negative codes throw, so -108 becomes the out-of-memory message.
// With no plug-in loaded, a step counts as done unless the run was aborted.
bool TPSFilterHost::CallPlugin(std::int16_t selector) {
  if (!FPluginHandle || !FEntryPoint) return !FAbort;
  std::int16_t result = 0;
  {
    // The scope closes before the result is judged, so gRunning is already restored when an error
    // is thrown.
    TRunningScope running(this);
    FEntryPoint(selector, &FFilterRecord, FPluginData, &result);
  }
  if (result > 0 || result == kUserCanceledErr) return false;
  if (result < 0) throw EPhotoshopError(PhotoshopErrorMessage(result), result);
  return !FAbort;
}

// Resets the whole record, including Parameters. ExecuteFilter therefore calls it while
// FParameters still owns the handle, and puts the handle in afterwards.
void TPSFilterHost::FillRecord() {
  const int w = FBuffer.Width, h = FBuffer.Height;
  TFilterRecord& r = FFilterRecord;
  r = TFilterRecord{};
  // Sizes are given height first, matching the rectangle order of top, left, bottom, right.
  r.ImageSize = {h, w};
  r.WholeSize = {h, w};
  r.FilterRect = {0, 0, h, w};
  r.Planes = 3;
  r.ImageMode = 3;
  r.Depth = 8;
  r.ImageHRes = r.ImageVRes = 0x480000;
  r.InNonLayerPlanes = r.OutNonLayerPlanes = r.AbsNonLayerPlanes = 3;
  // One tile covers the whole picture, so a plug-in that works by tiles can ask for everything at
  // once.
  r.InTileHeight = r.AbsTileHeight = r.OutTileHeight = r.MaskTileHeight = h;
  r.InTileWidth = r.AbsTileWidth = r.OutTileWidth = r.MaskTileWidth = w;
  r.FilterCase = 2;
  r.CannotUndo = 1;
  r.DummyPlaneValue = -1;
  r.HostSig = kHostSignature;
  r.MaxSpace = PhysicalMemory();
  for (int i = 0; i < 3; ++i) {
    // A colour of 0x00FF8000 gives the bytes 255, 128, 0.
    r.ForeColor[i] = std::uint8_t(FForeColor >> kPlaneShift[i]);
    r.BackColor[i] = std::uint8_t(FBackColor >> kPlaneShift[i]);
  }
  r.AbortProc = CbTestAbort;
  r.ProgressProc = CbProgress;
  r.AdvanceState = CbAdvanceState;
  r.ColorServices = CbColorServices;
  r.DisplayPixels = CbDisplayPixels;
  r.BufferProcs = &FBufferProcs;
  r.HandleProcs = &FHandleProcs;
  r.PropertyProcs = &FPropertyProcs;
  r.SSPBasic = &FSPBasicSuite;
  r.PlatformData = FPlatformData;
  // The plug-in writes straight into the host's array, which ErrorString reads later.
  r.ErrorString = FErrorString;
}

// Undoes a stopped run. The copy uses the output's dimensions and so relies on both pictures being
// the same size; it is skipped when they share memory.
void TPSFilterHost::Stop() {
  // The picture is the input again.
  if (FBuffer.Bits && FInBuffer.Bits && FBuffer.Bits != FInBuffer.Bits)
    std::memcpy(FBuffer.Bits, FInBuffer.Bits, std::size_t(FBuffer.Width) * FBuffer.Height * sizeof(gr::TColor32));
  // The record holds the current handle here, and ExecuteFilter copies the null to FParameters
  // afterwards, so no freed handle is kept.
  DisposeHandle(FFilterRecord.Parameters);
  FFilterRecord.Parameters = nullptr;
}

bool TPSFilterHost::ExecuteFilter() {
  TFloatingPointGuard fp;
  // Blocks of an earlier run may show another picture, so buffers and cached descriptions are
  // dropped together.
  ReleaseBuffer(FInDataBuffer);
  ReleaseBuffer(FOutDataBuffer);
  FCachedInData = FCachedOutData = FLastData = TDataBlock{};
  // An Abort made before the run starts is forgotten here.
  FAbort = false;
  std::memset(FErrorString, 0, sizeof FErrorString);
  FillRecord();
  bool ok = true;
  try {
    // A repeat reuses the kept parameters and skips the parameters selector. Otherwise the old
    // handle is freed and the plug-in starts from a null one.
    if (FExecuteLast) {
      FFilterRecord.Parameters = FParameters;
    } else {
      DisposeHandle(FParameters);
      FParameters = nullptr;
      ok = CallPlugin(kSelectorParameters);
    }
    // The short circuit keeps the order: start is not called when prepare fails or the run was
    // aborted.
    ok = ok && !FAbort && CallPlugin(kSelectorPrepare) && CallPlugin(kSelectorStart);
    if (ok) {
      Progress(0, 1);
      auto busy = [](const TFilterRect& r) { return !IsEmptyRect(r); };
      // The plug-in keeps the loop going by leaving a rectangle non-empty and ends it by emptying
      // all three. The request left by start is served before the first continue.
      while (ok && (busy(FFilterRecord.InRect) || busy(FFilterRecord.OutRect) || busy(FFilterRecord.MaskRect))) {
        AdvanceState();
        ok = CallPlugin(kSelectorContinue);
      }
    }
    if (ok) {
      // Output is written back only when the next output request arrives, so the last block is
      // still pending here and would otherwise be lost.
      WriteBackLast();
      Progress(1, 1);
      ok = CallPlugin(kSelectorFinish);
    }
  } catch (...) {
    // The plug-in may have made or replaced the handle before the error, so the record's value is
    // the one to keep.
    FParameters = FFilterRecord.Parameters;
    throw;
  }
  if (!ok) Stop();
  FParameters = FFilterRecord.Parameters;
  ReleaseBuffer(FInDataBuffer);
  ReleaseBuffer(FOutDataBuffer);
  return ok;
}

// The bytes are left uninitialized because BuildData fills each new block. The base class's
// virtual destructor frees them.
std::unique_ptr<TDataBuffer> TPSFilterHost::NewDataBuffer(std::size_t size) {
  struct THeapBuffer : TDataBuffer {
    std::unique_ptr<std::uint8_t[]> Bytes;
  };
  auto b = std::make_unique<THeapBuffer>();
  b->Bytes.reset(new std::uint8_t[size]);
  b->Data = b->Bytes.get();
  b->Size = size;
  return b;
}

// The null test means an override of ReleaseDataBuffer is handed only real buffers from here.
void TPSFilterHost::ReleaseBuffer(std::unique_ptr<TDataBuffer>& buffer) {
  if (buffer) ReleaseDataBuffer(std::move(buffer));
  buffer.reset();
}

void TPSFilterHost::WriteBackBlock(const TDataBlock& block) { WriteBlockPixels(block, block.Data, FBuffer); }

// FLastData is cleared after writing, so each block goes out once; an empty rectangle means
// nothing is pending.
void TPSFilterHost::WriteBackLast() {
  if (IsEmptyRect(FLastData.Rect)) return;
  WriteBackBlock(FLastData);
  FLastData = TDataBlock{};
}

// True means only that a new block was made. A cache hit, a bad plane range and a rectangle
// outside the picture all return false, so callers tell success by result.Data.
bool TPSFilterHost::BuildData(TDataBlock& cache, std::unique_ptr<TDataBuffer>& buffer, TDataBlock& result,
                              const TFilterRect& r, std::int16_t lo, std::int16_t hi, std::int32_t padding,
                              std::int32_t step, const TDataBlock* startFrom) {
  result = TDataBlock{};
  if (hi < lo || lo < 0 || hi > 2) return false;
  const int planes = hi - lo + 1;
  // A request inside the cached block gets a window into it and refills nothing, so for output the
  // bytes the plug-in has already written remain.
  if (buffer && cache.LoPlane == lo && cache.HiPlane == hi && cache.Padding == padding && cache.Step == step &&
      Contains(cache.Rect, r)) {
    result = cache;
    result.Rect = r;
    // Moves to the window's first pixel: in a cached block at 0, 0 that is 100 wide with 3 planes,
    // top 2 and left 10 give (200 + 10) * 3 = 630 bytes. RowBytes stays that of the whole block.
    result.Data = cache.Data + (std::ptrdiff_t(r.Top - cache.Rect.Top) * cache.Width() + (r.Left - cache.Rect.Left)) *
                                   planes;
    return false;
  }
  // Sampled rows and columns stay inside the input.
  const int boundW = (FBuffer.Width + step - 1) / step, boundH = (FBuffer.Height + step - 1) / step;
  // A width of 101 with a step of 2 gives (101 + 1) / 2 = 51 sampled columns, the last being
  // picture column 100.
  TFilterRect cut{std::max(r.Top, 0), std::max(r.Left, 0), std::min(r.Bottom, boundH), std::min(r.Right, boundW)};
  // The old buffer goes before the new one is made, so each direction holds at most one. The
  // description is cleared with it because its Data points into that buffer.
  ReleaseBuffer(buffer);
  cache = TDataBlock{};
  if (IsEmptyRect(cut)) return false;
  const int w = cut.Right - cut.Left, h = cut.Bottom - cut.Top;
  buffer = NewDataBuffer(std::size_t(planes) * w * h + 2);
  cache.Rect = cut;
  cache.LoPlane = lo;
  cache.HiPlane = hi;
  cache.Padding = padding;
  cache.Step = step;
  cache.Data = buffer->Data;
  cache.RowBytes = planes * w;
  cache.Buffer = buffer.get();
  // Where the block given to start from holds the same pixels, they are copied from it rather
  // than made again from the picture.
  if (startFrom && startFrom->Data && startFrom->Step == 1 && step == 1 && startFrom->LoPlane == lo &&
      startFrom->HiPlane == hi && Contains(startFrom->Rect, cut)) {
    const TDataBlock& in = *startFrom;
    const std::uint8_t* from =
        in.Data + std::size_t(cut.Top - in.Rect.Top) * in.RowBytes + std::size_t(cut.Left - in.Rect.Left) * planes;
    // Copied row by row because the source block can be wider than the cut.
    for (int y = 0; y < h; ++y)
      std::memcpy(cache.Data + std::size_t(y) * cache.RowBytes, from + std::size_t(y) * in.RowBytes,
                  std::size_t(cache.RowBytes));
  } else {
    FillBlock(cache);
  }
  result = cache;
  return true;
}

// Reads the input picture and not the output, so what the plug-in has already written does not
// feed into later requests.
void TPSFilterHost::FillBlock(const TDataBlock& block) { ReadBlockPixels(block, FInBuffer, block.Data); }

// Serves the input before the output, because a fresh input block can be the source of the output
// block. A request that cannot be served yields a null pointer and zero strides while the result
// is still kNoErr.
TOSErr TPSFilterHost::AdvanceState() {
  if (OnAdvanceState) OnAdvanceState();
  TFilterRecord& r = FFilterRecord;
  // An output block starts as the input: from the input block made just now, which the plug-in
  // has not had yet, where it holds the same pixels.
  bool inMadeNow = false;
  if (!IsEmptyRect(r.InRect)) {
    // The rate is 16.16 fixed point: 0x20000 gives a step of 2, 0x18000 drops its fraction and
    // gives 1, and anything lower also gives 1.
    const std::int32_t step = r.InputRate <= 0 ? 1 : std::max(1, r.InputRate >> 16);
    TDataBlock in;
    inMadeNow =
        BuildData(FCachedInData, FInDataBuffer, in, r.InRect, r.InLoPlane, r.InHiPlane, r.InputPadding, step);
    r.InData = in.Data;
    r.InRowBytes = in.RowBytes;
    r.InColumnBytes = in.Data ? in.Planes() : 0;
    r.InPlaneBytes = in.Data ? 1 : 0;
  }
  if (!IsEmptyRect(r.OutRect)) {
    // Must come before BuildData, which may release the buffer that FLastData points into.
    WriteBackLast();
    TDataBlock out;
    BuildData(FCachedOutData, FOutDataBuffer, out, r.OutRect, r.OutLoPlane, r.OutHiPlane, r.OutputPadding, 1,
              inMadeNow ? &FCachedInData : nullptr);
    r.OutData = out.Data;
    r.OutRowBytes = out.RowBytes;
    r.OutColumnBytes = out.Data ? out.Planes() : 0;
    r.OutPlaneBytes = out.Data ? 1 : 0;
    // Only noted here, since the plug-in fills the bytes after this returns. On a cache hit the
    // rectangle is the requested part, so only that part is written back.
    FLastData = out;
  }
  return kNoErr;
}

// The handler gets the flag itself and may set it. CallPlugin checks it too, so a plug-in that
// ignores this answer is still stopped when its current call returns.
std::uint8_t TPSFilterHost::TestAbort() {
  if (OnTestAbort) OnTestAbort(FAbort);
  return FAbort ? 1 : 0;
}

void TPSFilterHost::Progress(int done, int total) {
  if (OnProgress) OnProgress(done, total);
}

// The handler runs first and the fields below are set after it, so its changes to those are
// overwritten.
TOSErr TPSFilterHost::ColorServices(TColorServicesInfo* info) {
  if (!info) return kParamErr;
  if (OnColorServices) OnColorServices(*info);
  info->InfoSize = sizeof(TColorServicesInfo);
  info->SourceSpace = 0;
  info->ResultSpace = 0;
  info->ReservedSourceSpaceInfo = nullptr;
  info->ReservedResultSpaceInfo = nullptr;
  info->ReservedField = nullptr;
  return kNoErr;
}

TOSErr TPSFilterHost::DisplayPixels(const TPSPixelMap* source, const TFilterRect* rect, int row, int column) {
  // There is no device context to draw on here; a handler may show the pixels.
  if (OnDisplayPixels && source && rect) OnDisplayPixels(*source, *rect, row, column);
  return kNoErr;
}

// The handler writes to locals, so the plug-in may pass null for either result. The handler cannot
// report failure: a key it leaves alone reads as 0 and null with kNoErr.
TOSErr TPSFilterHost::GetProperty(std::uint32_t signature, std::uint32_t key, int index, std::intptr_t* simple,
                                  THandle* complex) {
  if (!OnGetProperty) return kErrPlugInHostInsufficient;
  std::intptr_t s = 0;
  THandle c = nullptr;
  OnGetProperty(signature, key, index, s, c);
  if (simple) *simple = s;
  if (complex) *complex = c;
  return kNoErr;
}

TOSErr TPSFilterHost::SetProperty(std::uint32_t signature, std::uint32_t key, int index, std::intptr_t simple,
                                  THandle complex) {
  if (!OnSetProperty) return kErrPlugInHostInsufficient;
  OnSetProperty(signature, key, index, simple, complex);
  return kNoErr;
}

// Copies the plug-in's controls into a description, lets the handler edit it and copies the values
// back. All controls are checked before the handler is asked, so a bad one gives an error even
// without a window, and no value changes on error or Cancel.
std::int32_t TPSFilterHost::ParameterDialog(const char* title, TDialogControl* controls, std::int32_t count) {
  if (count < 0 || count > kMaxDialogControls || (count > 0 && !controls)) return kParamErr;
  TParameterDialog dialog;
  // Texts are cut at 255 bytes, which also bounds the read when the terminator is further away.
  dialog.Title = title ? std::string(title, strnlen(title, 255)) : std::string();
  for (std::int32_t i = 0; i < count; ++i) {
    const TDialogControl& c = controls[i];
    if ((c.Kind != kControlInteger && c.Kind != kControlColor) || (c.Kind == kControlInteger && c.Min > c.Max))
      return kParamErr;
    TParameterControl control{c.Kind, c.Label ? std::string(c.Label, strnlen(c.Label, 255)) : std::string(), c.Min,
                              c.Max, 0};
    // The starting value is clamped too, so the handler first sees one that went through the same
    // limits as the answer.
    control.Value = ClampControlValue(control, c.Value);
    dialog.Controls.push_back(std::move(control));
  }
  // No window, no dialog: the plug-in goes on with what it has.
  if (!FPlatformData || !OnParameterDialog) return kNoErr;
  if (!OnParameterDialog(dialog)) return kUserCanceledErr;
  // Held to the ranges the plug-in gave, whatever the handler did to the description.
  for (std::int32_t i = 0; i < count && std::size_t(i) < dialog.Controls.size(); ++i)
    controls[i].Value = ClampControlValue({controls[i].Kind, {}, controls[i].Min, controls[i].Max, 0},
                                          dialog.Controls[std::size_t(i)].Value);
  return kNoErr;
}

// Returns a copy; having no handle and having an empty one both give no bytes.
std::vector<std::uint8_t> TPSFilterHost::ParameterBytes() const {
  return FParameters ? FParameters->Bytes : std::vector<std::uint8_t>{};
}

void TPSFilterHost::SetParameterBytes(const std::vector<std::uint8_t>& bytes) {
  DisposeHandle(FParameters);
  FParameters = nullptr;
  // Empty bytes leave a null handle, the same state as before any parameters exist. If the
  // allocation below fails, the result is also null.
  if (bytes.empty()) return;
  FParameters = NewHandle(std::int32_t(bytes.size()));
  if (FParameters) FParameters->Bytes = bytes;
}

// The first byte is the length and the text follows: 3, 'a', 'b', 'c' gives "abc". The length is
// at most 255, so the read stays inside the 256-byte array.
std::string TPSFilterHost::ErrorString() const {
  return std::string(reinterpret_cast<const char*>(FErrorString + 1), FErrorString[0]);
}

}  // namespace filters
