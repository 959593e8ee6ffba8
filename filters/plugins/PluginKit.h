#pragma once
// What every plug-in of ours shares: its description as the property-list bytes of a ".pipl"
// section, and a driver that speaks the host protocol (parameters in a handle, the picture in
// bands of rows, progress and abort) so that an effect is one function over RGB rows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "filters/core/FilterRecord.h"

namespace pk {

using filters::TFilterRecord;

// --- the description -------------------------------------------------------------------------

constexpr std::size_t PropertySize(std::size_t length) { return (16 + length + 3) & ~std::size_t(3); }

constexpr std::size_t PiplSize(std::string_view category, std::string_view name, std::string_view entry) {
  return 10 + PropertySize(4) + PropertySize(1 + category.size()) + PropertySize(1 + name.size()) +
         PropertySize(entry.size() + 1);
}

template <std::size_t N>
struct TPipl {
  std::uint8_t Bytes[N];
};

template <std::size_t N>
constexpr TPipl<N> MakePipl(std::string_view category, std::string_view name, std::string_view entry) {
  TPipl<N> p{};
  std::size_t at = 0;
  auto u16 = [&](std::uint32_t v) {
    p.Bytes[at++] = std::uint8_t(v);
    p.Bytes[at++] = std::uint8_t(v >> 8);
  };
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p.Bytes[at++] = std::uint8_t(v >> (8 * i));
  };
  auto four = [](const char* s) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
  };
  auto header = [&](const char* key, std::size_t length) {
    u32(four("8BIM"));
    u32(four(key));
    u32(0);
    u32(std::uint32_t(length));
  };
  auto pad = [&](std::size_t start) {
    while ((at - start) % 4) p.Bytes[at++] = 0;
  };
  u16(1);  // the resource's own prefix
  u32(0);  // version
  u32(4);  // count
  std::size_t s = at;
  header("kind", 4);
  u32(four("8BFM"));
  s = at;
  header("catg", 1 + category.size());
  p.Bytes[at++] = std::uint8_t(category.size());
  for (char c : category) p.Bytes[at++] = std::uint8_t(c);
  pad(s);
  s = at;
  header("name", 1 + name.size());
  p.Bytes[at++] = std::uint8_t(name.size());
  for (char c : name) p.Bytes[at++] = std::uint8_t(c);
  pad(s);
  s = at;
  header("lx64", entry.size() + 1);
  for (char c : entry) p.Bytes[at++] = std::uint8_t(c);
  p.Bytes[at++] = 0;
  pad(s);
  return p;
}

// --- pixels ----------------------------------------------------------------------------------

// A band of rows of the picture as the host hands it over: 3 bytes (red, green, blue) a pixel.
struct TBand {
  const std::uint8_t* In;
  std::uint8_t* Out;
  std::int32_t InRowBytes, OutRowBytes;
  int Top, Bottom;            // rows of the picture this band holds
  int Width, Height;          // of the whole picture
  const std::uint8_t* InRow(int y) const { return In + std::ptrdiff_t(y - Top) * InRowBytes; }
  std::uint8_t* OutRow(int y) const { return Out + std::ptrdiff_t(y - Top) * OutRowBytes; }
};

// The running filter's progress and abort test, for an effect to call between rows.
class TTask {
 public:
  explicit TTask(TFilterRecord* r) : r_(r) {}
  bool Aborted() {
    if (aborted_) return true;
    if (r_->AbortProc && r_->AbortProc()) aborted_ = true;
    return aborted_;
  }
  void Progress(int done, int total) {
    if (r_->ProgressProc) r_->ProgressProc(done, total);
  }
  bool WasAborted() const { return aborted_; }

 private:
  TFilterRecord* r_;
  bool aborted_ = false;
};

inline std::uint8_t Clamp8(double v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }
inline std::uint8_t Clamp8i(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }
inline double Smooth(double e0, double e1, double x) {
  const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
inline std::uint8_t Mix(int a, int b, double t) { return Clamp8(a + (b - a) * t); }
inline int Luma(const std::uint8_t* p) { return (p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8; }

// A small fast hash for noise: the same picture and position give the same grain every run.
inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed = 0) {
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return h;
}
// Smooth value noise in 0..1 at a scale of `cell` pixels.
inline double ValueNoise(double x, double y, double cell, std::uint32_t seed) {
  const double fx = x / cell, fy = y / cell;
  const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  auto v = [&](int a, int b) { return (Hash(std::uint32_t(a), std::uint32_t(b), seed) & 0xFFFF) / 65535.0; };
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * sx;
  const double bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// How far a pixel lies inside the picture from its nearest edge.
inline int Inset(int x, int y, int w, int h) { return std::min(std::min(x, y), std::min(w - 1 - x, h - 1 - y)); }
// A frame's width: a percentage of the shorter side, at least 4 pixels.
inline int FrameWidth(int w, int h, int percent) { return std::max(4, std::min(w, h) * std::clamp(percent, 1, 40) / 100); }

// --- the parameter dialog --------------------------------------------------------------------

// One row of a plug-in's dialog: an int32 field of its parameters held to Min..Max, or three
// bytes red, green, blue for a colour.
struct TControl {
  const char* Label;
  std::size_t Offset;
  std::int32_t Min = 0, Max = 0;
  std::int32_t Kind = filters::kControlInteger;
};
using TControls = std::span<const TControl>;

constexpr TControl Integer(const char* label, std::size_t offset, std::int32_t min, std::int32_t max) {
  return {label, offset, min, max, filters::kControlInteger};
}
constexpr TControl Color(const char* label, std::size_t offset) {
  return {label, offset, 0, 0xFFFFFF, filters::kControlColor};
}

inline std::int32_t ReadControl(const std::uint8_t* params, const TControl& c) {
  if (c.Kind == filters::kControlColor) {
    const std::uint8_t* rgb = params + c.Offset;
    return std::int32_t(rgb[0]) << 16 | std::int32_t(rgb[1]) << 8 | rgb[2];
  }
  std::int32_t v;
  std::memcpy(&v, params + c.Offset, sizeof v);
  return std::clamp(v, c.Min, c.Max);
}
inline void WriteControl(std::uint8_t* params, const TControl& c, std::int32_t v) {
  if (c.Kind == filters::kControlColor) {
    std::uint8_t* rgb = params + c.Offset;
    rgb[0] = std::uint8_t(v >> 16);
    rgb[1] = std::uint8_t(v >> 8);
    rgb[2] = std::uint8_t(v);
    return;
  }
  v = std::clamp(v, c.Min, c.Max);
  std::memcpy(params + c.Offset, &v, sizeof v);
}

// Whether every control lies inside the parameters and has a range.
template <class Params>
constexpr bool ControlsFit(TControls controls) {
  for (const TControl& c : controls)
    if (c.Offset + (c.Kind == filters::kControlColor ? 3 : 4) > sizeof(Params) || c.Min > c.Max) return false;
  return controls.size() <= std::size_t(filters::kMaxDialogControls);
}

// Asks the host's dialog for the values of the controls, in the parameters' bytes. Another
// host without our dialog runs with what the parameters hold. Cancel gives a positive result,
// which the host takes as a quiet stop.
inline std::int16_t AskParameters(TFilterRecord* r, std::string_view name, TControls controls, std::uint8_t* params) {
  if (controls.empty() || controls.size() > std::size_t(filters::kMaxDialogControls) || !params || !r->SSPBasic)
    return filters::kNoErr;
  const void* found = nullptr;
  const auto acquired =
      r->SSPBasic->AcquireSuite(filters::kParameterDialogSuiteName, filters::kParameterDialogSuiteVersion, &found);
  if (acquired != 0 || !found) return filters::kNoErr;
  const auto* suite = static_cast<const filters::TParameterDialogSuite*>(found);
  // The title is the name without its "...".
  char title[256] = {};
  if (name.ends_with("...")) name.remove_suffix(3);
  name.copy(title, std::min(name.size(), sizeof title - 1));
  filters::TDialogControl asked[filters::kMaxDialogControls];
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const TControl& c = controls[i];
    asked[i] = {c.Kind, c.Label, c.Min, c.Max, ReadControl(params, c)};
  }
  const std::int32_t answer = suite->ShowDialog(title, asked, std::int32_t(controls.size()));
  r->SSPBasic->ReleaseSuite(filters::kParameterDialogSuiteName, filters::kParameterDialogSuiteVersion);
  if (answer == filters::kUserCanceledErr) return 1;
  if (answer != 0) return std::int16_t(answer);
  for (std::size_t i = 0; i < controls.size(); ++i) WriteControl(params, controls[i], asked[i].Value);
  return filters::kNoErr;
}

// --- the protocol ----------------------------------------------------------------------------

// How an effect wants the picture: the whole of it at once, or bands of `Rows` rows (a multiple
// of `Align`, so that cells never straddle two bands).
struct TTiling {
  int Rows = 0;  // 0: the whole picture in one band
  int Align = 1;
};

// Drives one run: Effect has `static TTiling Tiling(const Params&)` and
// `static void Render(const TBand&, const Params&, TTask&)`, and Params default values; the
// controls are the rows of the dialog shown at the parameters selector (none: no dialog).
template <class Params, class Effect>
void Entry(std::int16_t selector, TFilterRecord* r, std::intptr_t*, std::int16_t* result, std::string_view name,
           TControls controls) {
  *result = filters::kNoErr;
  if (!r) {
    *result = filters::kFilterBadParameters;
    return;
  }
  auto params = [&]() -> Params {
    Params p{};
    if (r->Parameters && r->HandleProcs && r->HandleProcs->GetSizeProc(r->Parameters) == std::int32_t(sizeof(Params))) {
      const void* bytes = r->HandleProcs->LockProc(r->Parameters, 0);
      if (bytes) std::memcpy(&p, bytes, sizeof p);
      r->HandleProcs->UnlockProc(r->Parameters);
    }
    // Kept parameters come from outside; each is held to its control's range.
    auto* raw = reinterpret_cast<std::uint8_t*>(&p);
    for (const TControl& c : controls) WriteControl(raw, c, ReadControl(raw, c));
    return p;
  };
  auto band = [&](int top, const Params& p) {
    const TTiling t = Effect::Tiling(p);
    const int h = r->ImageSize.V, w = r->ImageSize.H;
    int rows = t.Rows <= 0 ? h : std::max(t.Align, t.Rows / t.Align * t.Align);
    const int bottom = std::min(h, top + rows);
    r->InRect = {top, 0, bottom, w};
    r->OutRect = r->InRect;
    r->InLoPlane = r->OutLoPlane = 0;
    r->InHiPlane = r->OutHiPlane = 2;
  };
  switch (selector) {
    case filters::kSelectorParameters: {
      if (r->ImageMode != 3 || r->Depth != 8) {
        *result = filters::kFilterBadMode;
        return;
      }
      if (!r->Parameters && r->HandleProcs) {
        r->Parameters = r->HandleProcs->NewProc(std::int32_t(sizeof(Params)));
        if (!r->Parameters) {
          *result = filters::kMemFullErr;
          return;
        }
        void* bytes = r->HandleProcs->LockProc(r->Parameters, 0);
        const Params defaults{};
        std::memcpy(bytes, &defaults, sizeof defaults);
        r->HandleProcs->UnlockProc(r->Parameters);
      }
      if (!r->Parameters || r->HandleProcs->GetSizeProc(r->Parameters) != std::int32_t(sizeof(Params))) return;
      auto* bytes = static_cast<std::uint8_t*>(r->HandleProcs->LockProc(r->Parameters, 0));
      *result = AskParameters(r, name, controls, bytes);
      r->HandleProcs->UnlockProc(r->Parameters);
      return;
    }
    case filters::kSelectorPrepare:
      r->BufferSpace = 0;
      return;
    case filters::kSelectorStart:
      if (r->ImageSize.V <= 0 || r->ImageSize.H <= 0) {
        *result = filters::kFilterBadParameters;
        return;
      }
      band(0, params());
      return;
    case filters::kSelectorContinue: {
      if (!r->InData || !r->OutData) {
        *result = filters::kFilterBadParameters;
        return;
      }
      const Params p = params();
      TBand b{static_cast<const std::uint8_t*>(r->InData), static_cast<std::uint8_t*>(r->OutData), r->InRowBytes,
              r->OutRowBytes, r->InRect.Top, r->InRect.Bottom, r->ImageSize.H, r->ImageSize.V};
      TTask task(r);
      if (!task.Aborted()) Effect::Render(b, p, task);
      if (task.WasAborted()) {
        *result = filters::kUserCanceledErr;
        return;
      }
      r->ProgressProc(b.Bottom, b.Height);
      if (b.Bottom >= b.Height) {
        r->InRect = r->OutRect = {0, 0, 0, 0};
      } else {
        band(b.Bottom, p);
      }
      return;
    }
    case filters::kSelectorFinish:
      r->InRect = r->OutRect = {0, 0, 0, 0};
      return;
    default:
      return;
  }
}

}  // namespace pk

// Declares a plug-in: its description in the ".pipl" section and its exported entry routine.
// CONTROLS: an array of pk::TControl, or pk::TControls{} for a plug-in without a dialog.
#define MW_FILTER_PLUGIN(CATEGORY, NAME, ENTRY, PARAMS, CONTROLS, EFFECT)                                 \
  __attribute__((section(".pipl"), used)) constexpr auto mw_pipl =                                        \
      pk::MakePipl<pk::PiplSize(CATEGORY, NAME, #ENTRY)>(CATEGORY, NAME, #ENTRY);                           \
  static_assert(pk::ControlsFit<PARAMS>(CONTROLS), "a control outside the parameters");                   \
  extern "C" __attribute__((visibility("default"))) void ENTRY(                                           \
      std::int16_t selector, filters::TFilterRecord* record, std::intptr_t* data, std::int16_t* result) { \
    pk::Entry<PARAMS, EFFECT>(selector, record, data, result, NAME, CONTROLS);                              \
  }
