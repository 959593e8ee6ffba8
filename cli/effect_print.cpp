// Halftone, blur, edge and comic print effects for `mugwright-cli effect`.
#include <string>

#include "cli/EffectRegistry.h"
#include "effects/xComicPrint.h"

namespace cli {
namespace {

// These keys serve both as accepted options and as the count that StampSettings checks, so a key
// added here must also be read there. The list must stand above comicPrint, whose registration
// copies it while the file's static objects are built in order.
const std::vector<std::string> kStampKeys = {"bright",       "threshold-black", "edges-smooth", "cell",
                                             "threshold-white", "prewitt-line", "db-smooth",    "blend",
                                             "prewitt-shift", "inks",           "prewitt-threshold", "ink-index"};

// The preset key is added apart from the others so that it isn't counted as one of the stamp's
// settings.
std::vector<std::string> ComicPrintKeys() {
  std::vector<std::string> k = kStampKeys;
  k.push_back("preset");
  return k;
}

// Either a preset (0 when nothing is given) or every one of the stamp's settings.
effects::TStampPreset StampSettings(const Options& o) {
  int given = 0;
  for (const auto& k : kStampKeys) given += o.Has(k) ? 1 : 0;
  if (given == 0) {
    // The range is checked before the number is used as an index into the preset table.
    const int preset = o.Int("preset", 0);
    if (preset < 0 || preset > 5) throw UsageError("--preset takes 0 to 5");
    return effects::kStampPresets[preset];
  }
  // Mixing a preset with settings is refused, and so is a partial set: 11 of the 12 keys raise the
  // usage error.
  if (o.Has("preset") || given != int(kStampKeys.size()))
    throw UsageError("comic-print takes --preset or every one of --bright --threshold-black --edges-smooth --cell "
                     "--threshold-white --prewitt-line --db-smooth --blend --prewitt-shift --inks "
                     "--prewitt-threshold --ink-index");
  // Every key is known to be present from here on, so the zero fallbacks below are never used.
  effects::TStampPreset p{};
  p.Bright = static_cast<float>(o.Num("bright", 0));
  p.ThresholdBlack = o.Int("threshold-black", 0);
  p.EdgesSmooth = o.Int("edges-smooth", 0);
  p.HalftoneCellSize = o.Int("cell", 0);
  p.ThresholdWhite = o.Int("threshold-white", 0);
  p.PrevittLine = o.Int("prewitt-line", 0);
  p.DBSmooth = o.Int("db-smooth", 0);
  p.BlendOriginal = o.Int("blend", 0);
  p.PrevittShift = o.Int("prewitt-shift", 0);
  p.Inks = o.Int("inks", 0);
  p.PrevittThreshold = o.Int("prewitt-threshold", 0);
  p.InkIndex = o.Int("ink-index", 0);
  return p;
}

RegisterEffect comicPrint({"comic-print", ComicPrintKeys(), [](gr::TBitmap32& b, const Options& o) {
                             effects::StampImage(b, StampSettings(o));
                           }});

// The effect object lives for this one call, with white as its first argument and a cell of 4
// unless given.
RegisterEffect cmyHalftone({"cmy-halftone", {"cell"}, [](gr::TBitmap32& b, const Options& o) {
                              effects::THalftoneEffect(gr::clWhite32, o.Int("cell", 4)).Halftone(b);
                            }});

// Size and sigma are set before Effect runs, as the settings are held in the object.
RegisterEffect blur({"blur", {"size", "sigma"}, [](gr::TBitmap32& b, const Options& o) {
                       effects::TGausianBlur g;
                       g.SetSize(o.Int("size", 5));
                       g.SetSigma(o.Num("sigma", 1.0));
                       g.Effect(b);
                     }});

// Both settings default to 3 and must likewise be set before Effect.
RegisterEffect edges({"edges", {"line-size", "shift"}, [](gr::TBitmap32& b, const Options& o) {
                        effects::TPrevittEdges e;
                        e.SetLineSize(o.Int("line-size", 3));
                        e.SetShift(o.Int("shift", 3));
                        e.Effect(b);
                      }});

}  // namespace
}  // namespace cli
