/*
 * Registers an effect that redraws a picture in place from a copy of itself.
 */
#include "cli/EffectRegistry.h"
#include "effects/xComicEffect.h"

namespace cli {
namespace {
RegisterEffect comic({"comic", {"mask-radius", "black-level", "line-width", "posterize"},
                      [](gr::TBitmap32& b, const Options& o) {
                        // Copied before the call, because b is overwritten.
                        const gr::TBitmap32 reference = b;
                        // The black level is doubled: the default 3 is passed as 6.
                        fx::ApplyComicFilter(b, reference, o.Int("mask-radius", 44), 2 * o.Int("black-level", 3),
                                             o.Int("line-width", 2), o.Int("posterize", 21));
                      }});
}  // namespace
}  // namespace cli
