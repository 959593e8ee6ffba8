/*
 * Builds the table of effects once and runs its entries. A caller finds an entry by name, takes
 * its default or preset arguments, changes them through range-checked setters and passes them to
 * Run, which supplies the source bitmap the effect asks for. The adapters read arguments by key
 * and hand them to the effect code in the order that code expects. Arguments point back to their
 * entry, so the entry has to outlive them.
 */
#include "effects/EffectCatalog.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "effects/grText.h"
#include "effects/xColorBalance.h"
#include "effects/xComicEffect.h"
#include "effects/xComicPrint.h"
#include "effects/xImageEffects.h"
#include "effects/xWarhol.h"

using gr::TBitmap32;

namespace fx {

namespace {

constexpr TParamKind kInt = TParamKind::Integer;
constexpr TParamKind kReal = TParamKind::Real;

// The tint of the Sepia command and the colours of the Warhol tiles.
constexpr int kSepiaDepth = 21;
constexpr int kWarholInks = 5;

// Fifteen significant digits print whole numbers without a point or exponent: 50 gives "50", and
// the largest seed appears as 4294967295, where plain %g would give 4.29497e+09.
std::string Number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

void TextShadow(TBitmap32& b, const TBitmap32&, const TEffectArgs&) {
  // The picture composes over its shadow as a document layer's bitmap does, whatever its own modes.
  const gr::TDrawMode mode = b.DrawMode();
  const gr::TCombineMode combine = b.CombineMode();
  b.SetDrawMode(gr::TDrawMode::dmBlend);
  b.SetCombineMode(gr::TCombineMode::cmMerge);
  ApplyTextShadow(b);
  b.SetDrawMode(mode);
  b.SetCombineMode(combine);
}

void WarholRandom(TBitmap32& b, const TBitmap32& source, const TEffectArgs& a) {
  std::optional<std::uint32_t> seed;
  // The seed has no default and Get throws without a value, so Has is asked first. Seeds reach
  // 4294967295, beyond a 32-bit int, so Int is not used here.
  if (a.Has("seed")) seed = static_cast<std::uint32_t>(a.Get("seed"));
  PaintWarhol(source, b, 2, kWarholInks, seed);
}

void ComicPrint(TBitmap32& b, const TBitmap32&, const TEffectArgs& a) {
  effects::TStampPreset p{};
  p.Bright = static_cast<float>(a.Get("bright"));
  p.ThresholdBlack = a.Int("threshold-black");
  p.EdgesSmooth = a.Int("edges-smooth");
  p.HalftoneCellSize = a.Int("cell");
  p.ThresholdWhite = a.Int("threshold-white");
  p.PrevittLine = a.Int("prewitt-line");
  p.DBSmooth = a.Int("db-smooth");
  p.BlendOriginal = a.Int("blend");
  p.PrevittShift = a.Int("prewitt-shift");
  p.Inks = a.Int("inks");
  p.PrevittThreshold = a.Int("prewitt-threshold");
  p.InkIndex = a.Int("ink-index");
  effects::StampImage(b, p);
}

// The order must be that of stampParams in MakeCatalog, because Preset pairs values and parameters
// by position.
std::vector<double> PresetValues(const effects::TStampPreset& p) {
  return {p.Bright,         double(p.ThresholdBlack), double(p.EdgesSmooth),      double(p.HalftoneCellSize),
          double(p.ThresholdWhite), double(p.PrevittLine), double(p.DBSmooth), double(p.BlendOriginal),
          double(p.PrevittShift), double(p.Inks), double(p.PrevittThreshold), double(p.InkIndex)};
}

std::vector<TEffectEntry> MakeCatalog() {
  using P = TEffectParam;
  std::vector<std::vector<double>> stampPresets;
  for (const auto& p : effects::kStampPresets) stampPresets.push_back(PresetValues(p));
  // Preset 0 also supplies the defaults, so running without arguments gives the same result as
  // that preset.
  const std::vector<double>& stamp0 = stampPresets[0];
  // Ranges are those the engine's setters keep; the ink index goes up to the largest ink count
  // less one (the engine keeps it below the count given).
  std::vector<P> stampParams = {
      {"bright", kReal, 0, 100, stamp0[0]},         {"threshold-black", kInt, 0, 255, stamp0[1]},
      {"edges-smooth", kInt, 1, 12, stamp0[2]},     {"cell", kInt, 2, 50, stamp0[3]},
      {"threshold-white", kInt, 0, 255, stamp0[4]}, {"prewitt-line", kInt, 1, 15, stamp0[5]},
      {"db-smooth", kInt, 1, 12, stamp0[6]},        {"blend", kInt, 0, 100, stamp0[7]},
      {"prewitt-shift", kInt, 1, 15, stamp0[8]},    {"inks", kInt, 3, 32, stamp0[9]},
      {"prewitt-threshold", kInt, 0, 255, stamp0[10]}, {"ink-index", kInt, 0, 31, stamp0[11]},
  };

  std::vector<TEffectEntry> c;
  auto add = [&](TEffectEntry e) { c.push_back(std::move(e)); };
  // The initialisers follow the fields of TEffectEntry: name, action, caption, parameters,
  // presets, NeedsSource, Apply. The lambdas capture nothing, which lets them convert to the plain
  // function pointer.
  add({"sepia", "_EffectSepia", "&Sepia", {}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs&) { SepiaTone(b, kSepiaDepth); }});
  add({"bw", "_EffectBW", "&Black and White", {}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs&) { GrayscaleImage(b); }});
  add({"invert", "_EffectInvert", "&Invert", {}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs&) { InvertImage(b); }});
  add({"emboss", "_EffectEmboss", "&Emboss", {}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs&) { EmbossImage(b); }});
  add({"antialias", "_EffectAntiAlias", "&Anti-Alias", {}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs&) { SmoothImage(b); }});
  add({"halftone", "_EffectHalftone", "&Halftone", {}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs&) { DitherHalftone(b); }});
  add({"textshadow", "_EffectTextShadow", "&Text Shadow", {}, {}, false, TextShadow});
  // NeedsSource is true because this effect reads s while it writes b; with one bitmap for both it
  // would read its own output.
  add({"posterize", "_EffectWarholP", "Posterize", {}, {}, true,
       [](TBitmap32& b, const TBitmap32& s, const TEffectArgs&) { PosterizeImage(s, b); }});
  add({"warhol-classic", "_EffectWarholC", "Warhol (classic)", {}, {}, true,
       [](TBitmap32& b, const TBitmap32& s, const TEffectArgs&) { PaintWarhol(s, b, 0, kWarholInks); }});
  add({"warhol-random", "_EffectWarholR", "Warhol (random)", {{"seed", kInt, 0, 4294967295.0, std::nullopt}}, {},
       true, WarholRandom});
  // The Comic panel's slider ranges and positions.
  add({"comic", "", "",
       {{"mask-radius", kInt, 1, 49, 44}, {"black-level", kInt, 1, 20, 3}, {"line-width", kInt, 1, 4, 2},
        {"posterize", kInt, 1, 150, 21}},
       {}, true,
       [](TBitmap32& b, const TBitmap32& s, const TEffectArgs& a) {
         // The black level is doubled on the way in: the default position 3 passes 6.
         ApplyComicFilter(b, s, a.Int("mask-radius"), 2 * a.Int("black-level"), a.Int("line-width"),
                          a.Int("posterize"));
       }});
  add({"comic-print", "", "", stampParams, stampPresets, false, ComicPrint});
  add({"cmy-halftone", "", "", {{"cell", kInt, 2, 50, 4}}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs& a) {
         effects::THalftoneEffect(gr::clWhite32, a.Int("cell")).Halftone(b);
       }});
  add({"blur", "", "", {{"size", kInt, 3, 12, 5}, {"sigma", kReal, 1, 5, 1.0}}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs& a) {
         effects::TGausianBlur g;
         g.SetSize(a.Int("size"));
         g.SetSigma(a.Get("sigma"));
         g.Effect(b);
       }});
  add({"edges", "", "", {{"line-size", kInt, 3, 15, 3}, {"shift", kInt, 1, 15, 3}}, {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs& a) {
         effects::TPrevittEdges e;
         e.SetLineSize(a.Int("line-size"));
         e.SetShift(a.Int("shift"));
         e.Effect(b);
       }});
  // The Color Balance panel's slider ranges.
  add({"colorbalance", "", "",
       {{"red", kInt, -255, 255, 0}, {"green", kInt, -255, 255, 0}, {"blue", kInt, -255, 255, 0},
        {"brightness", kInt, -100, 100, 0}, {"contrast", kInt, -255, 255, 0}},
       {}, false,
       [](TBitmap32& b, const TBitmap32&, const TEffectArgs& a) {
         // Contrast goes first here although red leads the parameter list; reading by key keeps
         // the two orders independent.
         AdjustColors(b, a.Int("contrast"), a.Int("red"), a.Int("green"), a.Int("blue"),
                      GammaFromBrightness(a.Int("brightness")));
       }});
  return c;
}

}  // namespace

bool TEffectParam::Accepts(double v) const {
  // Both bounds are included. For whole numbers from 2 to 50, the values 2 and 50 pass while 2.5,
  // 51 and NaN fail.
  return std::isfinite(v) && v >= Min && v <= Max && (Kind == TParamKind::Real || std::floor(v) == v);
}

std::string TEffectParam::RangeText() const {
  return std::string(Kind == TParamKind::Integer ? "a whole number" : "a number") + " from " + Number(Min) + " to " +
         Number(Max);
}

TEffectArgs::TEffectArgs(const TEffectEntry& entry) : FEntry(&entry) {
  // FValues runs parallel to Params, so an index from IndexOf serves both.
  for (const TEffectParam& p : entry.Params) FValues.push_back(p.Default);
}

std::size_t TEffectArgs::IndexOf(std::string_view key) const {
  for (std::size_t i = 0; i < FEntry->Params.size(); ++i)
    if (FEntry->Params[i].Key == key) return i;
  // Set, Has and Get all come through here, so a misspelt key throws and is never taken for a
  // missing value.
  throw std::invalid_argument(std::string(FEntry->Name) + " takes no " + std::string(key));
}

void TEffectArgs::Set(std::string_view key, double value) {
  const std::size_t i = IndexOf(key);
  const TEffectParam& p = FEntry->Params[i];
  // Checked before the write, so a refused value leaves the earlier one in place.
  if (!p.Accepts(value)) throw std::out_of_range(std::string(key) + " must be " + p.RangeText());
  FValues[i] = value;
}

// False just for a parameter that has no default and has not been set.
bool TEffectArgs::Has(std::string_view key) const { return FValues[IndexOf(key)].has_value(); }

double TEffectArgs::Get(std::string_view key) const {
  const std::optional<double>& v = FValues[IndexOf(key)];
  if (!v) throw std::invalid_argument(std::string(FEntry->Name) + " has no value for " + std::string(key));
  return *v;
}

const TEffectParam* TEffectEntry::Param(std::string_view key) const {
  for (const TEffectParam& p : Params)
    if (p.Key == key) return &p;
  return nullptr;
}

TEffectArgs TEffectEntry::Preset(int index) const {
  if (index < 0 || std::size_t(index) >= Presets.size())
    throw std::out_of_range(std::string(Name) + " has no preset " + std::to_string(index));
  TEffectArgs a(*this);
  // Goes through Set, so a preset value outside its parameter's range throws too. Each preset must
  // hold a value for every parameter.
  for (std::size_t i = 0; i < Params.size(); ++i) a.Set(Params[i].Key, Presets[std::size_t(index)][i]);
  return a;
}

void TEffectEntry::Run(TBitmap32& picture, const TEffectArgs& args, const TBitmap32* source) const {
  if (!NeedsSource) {
    // Source and picture are the same bitmap here, so such an effect must not expect the source to
    // stay unchanged while it writes.
    Apply(picture, picture, args);
  } else if (source) {
    Apply(picture, *source, args);
  } else {
    // Copied before Apply starts, because Apply overwrites the picture.
    const TBitmap32 copy = picture;
    Apply(picture, copy, args);
  }
}

const std::vector<TEffectEntry>& EffectCatalog() {
  // Built on the first call and never changed afterwards, so pointers from FindEffect and those
  // inside TEffectArgs stay valid.
  static const std::vector<TEffectEntry> catalog = MakeCatalog();
  return catalog;
}

const TEffectEntry* FindEffect(std::string_view name) {
  for (const TEffectEntry& e : EffectCatalog())
    if (e.Name == name) return &e;
  return nullptr;
}

}  // namespace fx
