/*
 * Registers an effect that passes five whole-number settings to one colour adjustment in place; a
 * setting left out counts as 0.
 */
#include "cli/EffectRegistry.h"
#include "effects/xColorBalance.h"

namespace cli {
namespace {
RegisterEffect balance({"colorbalance", {"red", "green", "blue", "brightness", "contrast"},
                        [](gr::TBitmap32& b, const Options& o) {
                          // Only brightness is converted first, into a gamma value.
                          fx::AdjustColors(b, o.Int("contrast", 0), o.Int("red", 0), o.Int("green", 0), o.Int("blue", 0),
                                           fx::GammaFromBrightness(o.Int("brightness", 0)));
                        }});
}  // namespace
}  // namespace cli
