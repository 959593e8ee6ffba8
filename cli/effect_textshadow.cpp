#include "cli/EffectRegistry.h"
#include "effects/grText.h"

namespace cli {
namespace {
RegisterEffect textshadow({"textshadow", {}, [](gr::TBitmap32& b, const Options&) {
  // The picture composes over its shadow as a document layer's bitmap does.
  b.SetDrawMode(gr::TDrawMode::dmBlend);
  b.SetCombineMode(gr::TCombineMode::cmMerge);
  fx::ApplyTextShadow(b);
}});
}  // namespace
}  // namespace cli
