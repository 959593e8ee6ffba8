#include "cli/Cli.h"
#include "cli/CliDocument.h"
#include "layers/DocumentResize.h"

namespace cli {
namespace {

// As the image size dialog: the canvas takes the size and every layer's place is scaled by the
// width ratio; text layers stay text.
int RunResize(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"size"});
  if (o.positional.size() != 2) throw UsageError("resize needs IN and OUT");
  const auto [width, height] = ParseSize(o.Get("size"));
  auto document = ReadDocument(o.positional[0]);
  layers::ScaleLayerLocations(document->Layers(), layers::ImageSizeFactor(document->CanvasWidth(), width));
  document->ResizeCanvas(width, height);
  WriteDocument(o.positional[1], *document);
  return 0;
}

RegisterCommand reg({"resize", "resize IN OUT --size W,H", RunResize});

}  // namespace
}  // namespace cli
