// mugwright-cli brush: one stroke of the putty, warp or twirl brush along a path.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "effects/grComic.h"

namespace cli {
namespace {

gr::TPoint ParsePoint(const std::string& text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string::npos) throw UsageError("--path takes points x,y separated by ';'");
  int v[2];
  const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
  for (int i = 0; i < 2; ++i) {
    char* stop = nullptr;
    const long x = std::strtol(parts[i].c_str(), &stop, 10);
    if (parts[i].empty() || *stop != '\0' || x < -1000000000L || x > 1000000000L)
      throw UsageError("--path takes points x,y separated by ';'");
    v[i] = int(x);
  }
  return gr::TPoint{v[0], v[1]};
}

std::vector<gr::TPoint> ParsePath(const std::string& text) {
  std::vector<gr::TPoint> points;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(';', start);
    points.push_back(ParsePoint(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return points;
}

int RunBrush(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"tool", "size", "effect", "button", "path", "ticks"});
  if (o.positional.size() != 2) throw UsageError("brush needs IN and OUT");
  const std::string tool = o.Get("tool");
  int code = 0;
  if (tool == "putty") code = effects::ToolPutty;
  else if (tool == "warp") code = effects::ToolWarp;
  else if (tool == "twirl") code = effects::ToolTwirl;
  else throw UsageError("--tool takes putty, warp or twirl");
  const int size = o.Int("size", 0);
  if (size < 1) throw UsageError("--size takes a whole number of at least 1");
  const int effect = o.Int("effect", 0);
  if (effect < -100 || effect > 100) throw UsageError("--effect takes -100 to 100");
  const std::string button = o.Get("button", "left");
  if (button != "left" && button != "right") throw UsageError("--button takes left or right");
  const int ticks = o.Int("ticks", 1);
  if (ticks < 0) throw UsageError("--ticks takes a whole number of at least 0");
  const std::vector<gr::TPoint> path = ParsePath(o.Get("path"));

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
  if (!WritePicture(o.positional[1], layer)) throw std::runtime_error("Unknown file type: " + o.positional[1]);
  return 0;
}

RegisterCommand reg({"brush",
                     "brush IN OUT --tool putty|warp|twirl --size N [--effect E] [--button left|right] "
                     "--path x,y[;x,y...] [--ticks K]",
                     RunBrush});

}  // namespace
}  // namespace cli
