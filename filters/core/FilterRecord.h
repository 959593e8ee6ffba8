#pragma once
// The binary interface between the filter host and a plug-in: the parameter record, the
// callback tables and the entry routine. Plug-ins include this header alone. The layout is our
// own (native shared objects are built against it); Windows libraries are only ever listed.
#include <cstddef>
#include <cstdint>

namespace filters {

using TOSErr = std::int16_t;
// Movable memory handed out by the handle procedures.
using THandle = struct THandleRec*;
// Memory handed out by the buffer procedures.
using TBufferID = struct TBufferRec*;

// Selectors of the entry routine.
constexpr std::int16_t kSelectorAbout = 0;
constexpr std::int16_t kSelectorParameters = 1;
constexpr std::int16_t kSelectorPrepare = 2;
constexpr std::int16_t kSelectorStart = 3;
constexpr std::int16_t kSelectorContinue = 4;
constexpr std::int16_t kSelectorFinish = 5;

// Result codes a plug-in may return.
constexpr TOSErr kNoErr = 0;
constexpr TOSErr kUserCanceledErr = -128;
constexpr TOSErr kErrPlugInPropertyUndefined = -30901;
constexpr TOSErr kErrPlugInHostInsufficient = -30900;
constexpr TOSErr kFilterBadMode = -30101;
constexpr TOSErr kFilterBadParameters = -30100;
constexpr TOSErr kMemFullErr = -108;
constexpr TOSErr kNilHandleErr = -109;
constexpr TOSErr kMemWZErr = -111;
constexpr TOSErr kParamErr = -50;

// A rectangle of pixels, right and bottom exclusive. Empty unless left < right and top < bottom.
struct TFilterRect {
  std::int32_t Top, Left, Bottom, Right;
};
// A size or position: V vertical (rows), H horizontal (columns).
struct TFilterPoint {
  std::int32_t V, H;
};

constexpr bool IsEmptyRect(const TFilterRect& r) { return !(r.Left < r.Right && r.Top < r.Bottom); }

struct TColorServicesInfo {
  std::int32_t InfoSize;
  std::int16_t SelectorID;  // 0: ask the user to pick a colour
  std::int16_t SourceSpace;
  std::int16_t ResultSpace;  // 0: RGB
  std::uint8_t ResultGamutInfoValid;
  std::uint8_t ResultInGamut;
  void* ReservedSourceSpaceInfo;
  void* ReservedResultSpaceInfo;
  std::int16_t Colors[4];  // in and out: 0..255 per component
  void* ReservedField;
  void* SelectorParameter;  // the prompt of a picker request, a zero-terminated string
};

// A plug-in's view of pixels for display: bytes 0, 1, 2 of each pixel are red, green, blue.
struct TPSPixelMap {
  std::int32_t Version;
  TFilterRect Bounds;
  std::int32_t ImageMode;
  std::int32_t RowBytes;
  std::int32_t ColBytes;
  std::int32_t PlaneBytes;
  void* BaseAddr;
};

using TTestAbortProc = std::uint8_t (*)();
using TProgressProc = void (*)(std::int32_t done, std::int32_t total);
using TAdvanceStateProc = TOSErr (*)();
using TColorServicesProc = TOSErr (*)(TColorServicesInfo* info);
using TDisplayPixelsProc = TOSErr (*)(const TPSPixelMap* source, const TFilterRect* srcRect, std::int32_t dstRow,
                                      std::int32_t dstCol, void* platformContext);

struct TBufferProcs {
  std::int16_t BufferProcsVersion;  // 2
  std::int16_t NumBufferProcs;      // 5
  TOSErr (*AllocateProc)(std::int32_t size, TBufferID* buffer);
  void* (*LockProc)(TBufferID buffer, std::uint8_t moveHigh);
  void (*UnlockProc)(TBufferID buffer);
  void (*FreeProc)(TBufferID buffer);
  std::int64_t (*SpaceProc)();
};

struct THandleProcs {
  std::int16_t HandleProcsVersion;  // 1
  std::int16_t NumHandleProcs;      // 7
  THandle (*NewProc)(std::int32_t size);
  void (*DisposeProc)(THandle h);
  std::int32_t (*GetSizeProc)(THandle h);
  TOSErr (*SetSizeProc)(THandle h, std::int32_t size);
  void* (*LockProc)(THandle h, std::uint8_t moveHigh);
  void (*UnlockProc)(THandle h);
  void (*RecoverSpaceProc)(std::int32_t size);
};

struct TPropertyProcs {
  std::int16_t PropertyProcsVersion;  // 1
  std::int16_t NumPropertyProcs;      // 2
  TOSErr (*GetPropertyProc)(std::uint32_t signature, std::uint32_t key, std::int32_t index, std::intptr_t* simple,
                            THandle* complex);
  TOSErr (*SetPropertyProc)(std::uint32_t signature, std::uint32_t key, std::int32_t index, std::intptr_t simple,
                            THandle complex);
};

struct TSPBasicSuite {
  std::int32_t (*AcquireSuite)(const char* name, std::int32_t version, const void** suite);
  std::int32_t (*ReleaseSuite)(const char* name, std::int32_t version);
  std::uint8_t (*IsEqual)(const char* a, const char* b);
  std::int32_t (*AllocateBlock)(std::size_t size, void** block);
  std::int32_t (*FreeBlock)(void* block);
  std::int32_t (*ReallocateBlock)(void* block, std::size_t newSize, void** newBlock);
  std::int32_t (*Undefined)();
};

// The parameter dialog the host shows for a plug-in, so that a plug-in needs no user-interface
// toolkit of its own: acquired through the basic suite by this name and version.
constexpr const char* kParameterDialogSuiteName = "Mugwright Parameter Dialog";
constexpr std::int32_t kParameterDialogSuiteVersion = 1;

// Kinds of control.
constexpr std::int32_t kControlInteger = 0;  // a slider with a spin box, Min to Max
constexpr std::int32_t kControlColor = 1;    // a colour button; Value 0x00RRGGBB
// At most this many controls a dialog; a title or label is cut after 255 bytes.
constexpr std::int32_t kMaxDialogControls = 32;

struct TDialogControl {
  std::int32_t Kind;
  const char* Label;  // zero-terminated
  std::int32_t Min, Max;
  std::int32_t Value;  // in and out
};

struct TParameterDialogSuite {
  // Shows the dialog with the controls at their values. 0 when the user pressed OK, the values
  // then updated (always so, values unchanged, when the host has no window); kUserCanceledErr
  // for Cancel, the values untouched; kParamErr for a control list the host cannot show.
  std::int32_t (*ShowDialog)(const char* title, TDialogControl* controls, std::int32_t count);
};

// The parameter record, cleared and filled by the host before every run.
struct TFilterRecord {
  TTestAbortProc AbortProc;
  TProgressProc ProgressProc;
  THandle Parameters;  // the plug-in's own, kept by the host between runs

  TFilterPoint ImageSize;
  std::int16_t Planes;
  TFilterRect FilterRect;
  std::uint8_t BackColor[4];
  std::uint8_t ForeColor[4];
  std::int64_t MaxSpace;
  std::int64_t BufferSpace;

  // Requests, set by the plug-in; the host answers them in advance state.
  TFilterRect InRect;
  std::int16_t InLoPlane, InHiPlane;
  TFilterRect OutRect;
  std::int16_t OutLoPlane, OutHiPlane;
  TFilterRect MaskRect;

  // Answers, set by the host.
  void* InData;
  std::int32_t InRowBytes;
  void* OutData;
  std::int32_t OutRowBytes;
  void* MaskData;
  std::int32_t MaskRowBytes;

  std::uint8_t IsFloating, HaveMask, AutoMask;
  std::uint32_t HostSig;
  void* HostProc;
  std::int16_t ImageMode;  // 3: RGB colour
  std::int32_t ImageHRes, ImageVRes;  // 16.16 pixels per inch
  TFilterPoint FloatCoord;
  TFilterPoint WholeSize;

  void* PlatformData;  // the host window, or none when no dialog may be shown
  TBufferProcs* BufferProcs;
  TAdvanceStateProc AdvanceState;
  TDisplayPixelsProc DisplayPixels;
  THandleProcs* HandleProcs;
  TColorServicesProc ColorServices;
  TPropertyProcs* PropertyProcs;
  TSPBasicSuite* SSPBasic;
  void* ImageServicesProcs;
  void* DocumentInfo;
  void* ChannelPortProcs;
  void* DescriptorParameters;
  std::intptr_t PlugInRef;

  std::uint8_t SupportsDummyChannels, SupportsAlternateLayouts, SupportsAbsolute, WantsAbsolute;
  std::uint8_t CannotUndo, SupportsPadding, SamplingSupport, Reserved;
  std::int16_t WantLayout;
  std::int16_t FilterCase;
  std::int16_t DummyPlaneValue;
  std::int16_t InputPadding, OutputPadding, MaskPadding;
  std::int32_t InputRate, MaskRate;  // 16.16; 0 counts as 1

  std::int16_t InLayerPlanes, InTransparencyMask, InLayerMasks, InInvertedLayerMasks, InNonLayerPlanes;
  std::int16_t OutLayerPlanes, OutTransparencyMask, OutLayerMasks, OutInvertedLayerMasks, OutNonLayerPlanes;
  std::int16_t AbsLayerPlanes, AbsTransparencyMask, AbsLayerMasks, AbsInvertedLayerMasks, AbsNonLayerPlanes;

  std::int32_t InColumnBytes, InPlaneBytes;
  std::int32_t OutColumnBytes, OutPlaneBytes;

  std::int32_t InTileHeight, InTileWidth;
  TFilterPoint InTileOrigin;
  std::int32_t AbsTileHeight, AbsTileWidth;
  TFilterPoint AbsTileOrigin;
  std::int32_t OutTileHeight, OutTileWidth;
  TFilterPoint OutTileOrigin;
  std::int32_t MaskTileHeight, MaskTileWidth;
  TFilterPoint MaskTileOrigin;

  std::uint8_t* ErrorString;  // 256 bytes: a length byte and up to 255 characters
  std::int32_t Depth;         // bits per channel
};

// The entry routine a plug-in exports under the name its description gives.
using TPluginEntry = void (*)(std::int16_t selector, TFilterRecord* record, std::intptr_t* data, std::int16_t* result);

// The host's signature, the four characters C, N, T, X.
constexpr std::uint32_t kHostSignature = 0x434E5458;

}  // namespace filters
