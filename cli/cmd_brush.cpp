// mugwright-cli brush: one stroke of the putty, warp or twirl brush along a path.
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "cli/CliNumbers.h"
#include "effects/grComic.h"

namespace cli {
namespace {

// The Caricature panel's size and effect controls, and a timer run of at most 500 s per point.
constexpr int kMaxBrushSize = 1000, kMaxPinch = 100, kMaxTicks = 10000;
// The putty brush turns the distance between two points into 16.16 factors; points closer
// than 2^15 keep them inside the int range.
constexpr int kPathLow = -16384, kPathHigh = 16383;

int RunBrush(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"tool", "size", "effect", "button", "path", "ticks"});
  if (o.positional.size() != 2) throw UsageError("brush needs IN and OUT");
  const std::string tool = o.Get("tool");
  int code = 0;
  if (tool == "putty") code = effects::ToolPutty;
  else if (tool == "warp") code = effects::ToolWarp;
  else if (tool == "twirl") code = effects::ToolTwirl;
  else throw UsageError("--tool takes putty, warp or twirl");
  if (!o.Has("size")) throw UsageError("missing --size");
  const int size = o.Int("size", 0, 0, kMaxBrushSize);
  const int effect = o.Int("effect", 0, -kMaxPinch, kMaxPinch);
  const std::string button = o.Get("button", "left");
  if (button != "left" && button != "right") throw UsageError("--button takes left or right");
  const int ticks = o.Int("ticks", 1, 0, kMaxTicks);
  const std::vector<gr::TPoint> path = ParsePoints(o.Get("path"), "--path", kPathLow, kPathHigh);

  gr::TBitmap32 layer = ReadPicture(o.positional[0]);
  layer.SetResampler(gr::TResamplerKind::Linear);  // as on a document layer
  effects::TDistortionStroke stroke;
  stroke.UpdateBrush(code, size, effect, true);
  const bool left = button == "left";
  stroke.MouseDown(layer, left, !left, path[0]);
  for (std::size_t i = 1; i < path.size(); ++i) {
    stroke.MouseMove(path[i]);
    for (int k = 0; k < ticks; ++k) stroke.TimerTick(layer);
  }
  stroke.MouseUp();
  WritePictureOrFail(o.positional[1], layer);
  return 0;
}

RegisterCommand reg({"brush",
                     "brush IN OUT --tool putty|warp|twirl --size 0..1000 [--effect -100..100] [--button left|right] "
                     "--path x,y[;x,y...] [--ticks 0..10000]",
                     RunBrush});

}  // namespace
}  // namespace cli
