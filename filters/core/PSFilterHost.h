#pragma once
// Runs one filter plug-in on a picture: fills the parameter record, drives the selectors and the
// advance-state protocol, and answers the plug-in's callbacks. The pictures are given as
// views, so the same host works on a bitmap of the editor or on shared memory in the
// mugwright-filter process.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/core/FilterRecord.h"
#include "filters/core/ParameterDialog.h"
#include "gr/Color32.h"

namespace filters {

class TPIPLManager;

// A plug-in failure, with the message of its result code.
class EPhotoshopError : public std::runtime_error {
 public:
  EPhotoshopError(const std::string& message, int code) : std::runtime_error(message), Code(code) {}
  int Code;
};

// The message of a negative result code.
std::string PhotoshopErrorMessage(int code);

// Pixels in rows of Width 32-bit colours, one row after the other.
struct TPixelView {
  gr::TColor32* Bits = nullptr;
  int Width = 0, Height = 0;
};

// Memory behind one data block, made by the host (or by a subclass in shared memory).
class TDataBuffer {
 public:
  virtual ~TDataBuffer() = default;
  std::uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

// A served request: its rectangle (inside the picture), planes, padding and sampling step,
// and where its bytes are.
struct TDataBlock {
  TFilterRect Rect{};
  std::int16_t LoPlane = 0, HiPlane = -1;
  std::int32_t Padding = 0;
  std::int32_t Step = 1;
  std::uint8_t* Data = nullptr;
  std::int32_t RowBytes = 0;
  // The buffer the bytes lie in, the cached block's own.
  TDataBuffer* Buffer = nullptr;
  int Planes() const { return HiPlane - LoPlane + 1; }
  int Width() const { return Rect.Right - Rect.Left; }
  int Height() const { return Rect.Bottom - Rect.Top; }
};

// Sets the block's planes of every pixel of its rectangle inside `out` from its bytes (plane 0
// red, 1 green, 2 blue); alpha stays.
void WriteBlockPixels(const TDataBlock& block, const std::uint8_t* data, TPixelView out);
// Fills `data` (the block's RowBytes a row) with the block's planes of its rectangle of `in`, every
// Step-th row and column; the rectangle is in sampled pixels and lies inside the picture.
void ReadBlockPixels(const TDataBlock& block, TPixelView in, std::uint8_t* data);

class TPSFilterHost {
 public:
  TPSFilterHost();
  virtual ~TPSFilterHost();
  TPSFilterHost(const TPSFilterHost&) = delete;
  TPSFilterHost& operator=(const TPSFilterHost&) = delete;

  // Events.
  std::function<void(int done, int total)> OnProgress;
  std::function<void(bool& abort)> OnTestAbort;
  std::function<void(TColorServicesInfo& info)> OnColorServices;
  std::function<void()> OnAdvanceState;
  std::function<void(const TPSPixelMap& source, const TFilterRect& rect, int row, int column)> OnDisplayPixels;
  std::function<void(std::uint32_t signature, std::uint32_t key, int index, std::intptr_t& simple, THandle& complex)>
      OnGetProperty;
  std::function<void(std::uint32_t signature, std::uint32_t key, int index, std::intptr_t simple, THandle complex)>
      OnSetProperty;
  // The plug-in's parameter dialog, asked only when there is a host window: true for OK with
  // the values set, false for Cancel. Without a handler the answer is OK, values unchanged.
  std::function<bool(TParameterDialog& dialog)> OnParameterDialog;

  // The input (read only) and the output picture, of the same size. The output must start as a
  // copy of the input: only the planes the plug-in writes change.
  void SetBuffers(TPixelView in, TPixelView out) {
    FInBuffer = in;
    FBuffer = out;
  }
  // The host window handed to the plug-in; none lets no plug-in show a dialog.
  void SetHostHandle(void* handle) { FPlatformData = handle; }
  void SetColors(std::uint32_t fore, std::uint32_t back) {
    FForeColor = fore;
    FBackColor = back;
  }
  void SetExecuteLast(bool v) { FExecuteLast = v; }

  // Loads the entry's library and finds its routine; false when there is none.
  bool LoadPlugin(TPIPLManager& manager);
  // The same for a library and routine named directly, with the plug-in's own value.
  bool LoadPlugin(const std::string& fileName, const std::string& entryPoint, std::intptr_t* pluginData);
  // Runs on the input into the output; false when stopped (the output is then the input again).
  // EPhotoshopError for an error result.
  bool ExecuteFilter();
  void UnloadPlugin();
  // Why loading failed, from the system's loader.
  const std::string& LoadError() const { return FLoadError; }

  // The parameters kept from the last run, as bytes (for carrying them between processes).
  std::vector<std::uint8_t> ParameterBytes() const;
  void SetParameterBytes(const std::vector<std::uint8_t>& bytes);
  // The text the plug-in put in the error string.
  std::string ErrorString() const;

  // The record as last filled (for tests).
  const TFilterRecord& FilterRecord() const { return FFilterRecord; }
  void Abort() { FAbort = true; }

  // Callback bodies, reached through the running host.
  std::uint8_t TestAbort();
  void Progress(int done, int total);
  TOSErr AdvanceState();
  TOSErr ColorServices(TColorServicesInfo* info);
  TOSErr DisplayPixels(const TPSPixelMap* source, const TFilterRect* rect, int row, int column);
  TOSErr GetProperty(std::uint32_t signature, std::uint32_t key, int index, std::intptr_t* simple, THandle* complex);
  TOSErr SetProperty(std::uint32_t signature, std::uint32_t key, int index, std::intptr_t simple, THandle complex);
  std::int32_t ParameterDialog(const char* title, TDialogControl* controls, std::int32_t count);

 protected:
  // Memory for a block of `size` bytes.
  virtual std::unique_ptr<TDataBuffer> NewDataBuffer(std::size_t size);
  // Gives back memory the host no longer needs.
  virtual void ReleaseDataBuffer(std::unique_ptr<TDataBuffer> buffer) { buffer.reset(); }
  // Puts an output block into the output picture.
  virtual void WriteBackBlock(const TDataBlock& block);
  // Fills a new block's bytes from the input picture.
  virtual void FillBlock(const TDataBlock& block);

 private:
  bool CallPlugin(std::int16_t selector);
  void FillRecord();
  // Serves a request from the cached block or makes a new one (true), its bytes copied from
  // `startFrom` where that holds them, else filled from the input.
  bool BuildData(TDataBlock& cache, std::unique_ptr<TDataBuffer>& buffer, TDataBlock& result, const TFilterRect& r,
                 std::int16_t lo, std::int16_t hi, std::int32_t padding, std::int32_t step,
                 const TDataBlock* startFrom = nullptr);
  void WriteBackLast();
  void Stop();
  void ReleaseBuffer(std::unique_ptr<TDataBuffer>& buffer);

  TPixelView FBuffer, FInBuffer;
  void* FPluginHandle = nullptr;
  TPluginEntry FEntryPoint = nullptr;
  std::intptr_t* FPluginData = nullptr;
  std::intptr_t FOwnPluginData = 0;
  TFilterRecord FFilterRecord{};
  TBufferProcs FBufferProcs{};
  THandleProcs FHandleProcs{};
  TPropertyProcs FPropertyProcs{};
  TSPBasicSuite FSPBasicSuite{};
  void* FPlatformData = nullptr;
  TDataBlock FCachedInData, FCachedOutData, FLastData;
  std::unique_ptr<TDataBuffer> FInDataBuffer, FOutDataBuffer;
  THandle FParameters = nullptr;
  bool FAbort = false;
  std::uint32_t FForeColor = 0, FBackColor = 0;
  bool FExecuteLast = false;
  std::uint8_t FErrorString[256] = {};
  std::string FLoadError;
};

// Handle memory as the handle procedures give it out (for hosts that move parameters).
THandle NewHandle(std::int32_t size);
void DisposeHandle(THandle h);
std::int32_t HandleSize(THandle h);
void* LockHandle(THandle h);

}  // namespace filters
