#include <cstdlib>

#include "cli/Cli.h"
#include "cli/CliDocument.h"
#include "layers/DocumentResize.h"

namespace cli {
namespace {

// As the canvas size dialog: the background moves by the anchor (0 … 8 here, row by row from
// the top-left, 4 the centre), the other layers stay. Without --color the new area is the
// canvas's own transparent colour, as the editor leaves it; with it, that colour lies under
// the background.
int RunCanvas(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"size", "anchor", "color"});
  if (o.positional.size() != 2) throw UsageError("canvas needs IN and OUT");
  const auto [width, height] = ParseSize(o.Get("size"));
  const int anchor = o.Int("anchor", 0);
  if (anchor < 0 || anchor >= layers::kAnchorCount) throw UsageError("--anchor takes 0 to 8");
  bool colored = false;
  gr::TColor32 color = 0;
  if (o.Has("color")) {
    const std::string& text = o.Get("color");
    char* end = nullptr;
    const unsigned long rgb = std::strtoul(text.c_str(), &end, 16);
    if (text.size() != 6 || *end != '\0') throw UsageError("--color takes RRGGBB");
    colored = true;
    color = 0xFF000000u | gr::TColor32(rgb);
  }
  auto document = ReadDocument(o.positional[0]);
  layers::MoveBackgroundForCanvas(*document->BackgroundLayer(), document->CanvasWidth(), document->CanvasHeight(), width, height,
                                  anchor + 1);
  document->ResizeCanvas(width, height);
  if (colored) layers::FlattenBackgroundToCanvas(*document->BackgroundLayer(), width, height, color);
  WriteDocument(o.positional[1], *document);
  return 0;
}

RegisterCommand reg({"canvas", "canvas IN OUT --size W,H [--anchor 0..8] [--color RRGGBB]", RunCanvas});

}  // namespace
}  // namespace cli
