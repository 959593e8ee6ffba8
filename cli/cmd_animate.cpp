#include <algorithm>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "storage/Animation.h"
#include "storage/_GR32.h"

namespace cli {
namespace {

// Each picture or project is flattened and keyed as the animation panel keys the document it
// adds, so the same frames and settings write the same file.
int RunAnimate(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  // "--loop" is a switch; every other option takes a value.
  const auto loop = std::find(args.begin(), args.end(), "--loop");
  storage::TAnimationOptions options;
  options.Loop = loop != args.end();
  if (options.Loop) args.erase(loop);
  if (std::count(args.begin(), args.end(), "--loop")) throw UsageError("--loop given twice");
  const Options o = ParseOptions(args, {"fps"});
  if (o.positional.size() < 2) throw UsageError("animate needs OUT and at least one IN");
  options.FramesPerSecond = o.Int("fps", 1);
  if (options.FramesPerSecond < 1 || options.FramesPerSecond > 30) throw UsageError("--fps takes 1 to 30");
  const std::string& out = o.positional[0];
  const std::string ext = storage::LowerFileExt(out);
  if (ext != ".gif" && ext != ".swf" && ext != ".webp") throw UsageError("OUT must end in .gif, .swf or .webp");
  std::vector<gr::TBitmap32> frames;
  for (std::size_t i = 1; i < o.positional.size(); ++i) {
    frames.push_back(ReadPicture(o.positional[i]));
    storage::KeyAnimationFrame(frames.back());
  }
  storage::SaveAnimation(frames, options, out);
  return 0;
}

RegisterCommand reg({"animate", "animate OUT IN... [--fps N] [--loop]   (OUT: .gif, .swf or .webp)", RunAnimate});

}  // namespace
}  // namespace cli
