/*
 * Registers six effects without options, each changing the picture in place through a single call.
 */
#include "cli/EffectRegistry.h"
#include "effects/xImageEffects.h"

namespace cli {
namespace {
using gr::TBitmap32;
// The strength is fixed here, since the empty key list makes ParseOptions refuse any setting for
// it.
RegisterEffect sepia({"sepia", {}, [](TBitmap32& b, const Options&) { fx::SepiaTone(b, 21); }});
RegisterEffect bw({"bw", {}, [](TBitmap32& b, const Options&) { fx::GrayscaleImage(b); }});
RegisterEffect invert({"invert", {}, [](TBitmap32& b, const Options&) { fx::InvertImage(b); }});
RegisterEffect emboss({"emboss", {}, [](TBitmap32& b, const Options&) { fx::EmbossImage(b); }});
RegisterEffect antialias({"antialias", {}, [](TBitmap32& b, const Options&) { fx::SmoothImage(b); }});
RegisterEffect halftone({"halftone", {}, [](TBitmap32& b, const Options&) { fx::DitherHalftone(b); }});
}  // namespace
}  // namespace cli
