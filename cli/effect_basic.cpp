/*
 * Registers an effect that inverts the picture in place.
 */
#include "cli/EffectRegistry.h"

namespace cli {
namespace {
RegisterEffect invert({"invert", {}, [](gr::TBitmap32& b, const Options&) { b.Invert(); }});
}  // namespace
}  // namespace cli
