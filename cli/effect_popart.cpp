#include "cli/EffectRegistry.h"
#include "effects/xWarhol.h"

namespace cli {
namespace {
using gr::TBitmap32;

// Every effect works from an unchanged copy of the picture, as the menu commands work from the undo snapshot.
RegisterEffect posterize({"posterize", {}, [](TBitmap32& b, const Options&) {
  const TBitmap32 source = b;
  fx::PosterizeImage(source, b);
}});
RegisterEffect classic({"warhol-classic", {}, [](TBitmap32& b, const Options&) {
  const TBitmap32 source = b;
  fx::PaintWarhol(source, b, 0, 5);
}});
RegisterEffect random({"warhol-random", {"seed"}, [](TBitmap32& b, const Options& o) {
  const TBitmap32 source = b;
  std::optional<std::uint32_t> seed;
  if (o.Has("seed")) seed = std::uint32_t(o.Int("seed", 0));
  fx::PaintWarhol(source, b, 2, 5, seed);
}});
}  // namespace
}  // namespace cli
