// mugwright-cli template: the caricature wizard's templates without the dialogs.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "cli/FindFace.h"
#include "effects/grComic.h"

namespace cli {
namespace {

// "a,b,c" with exactly n whole numbers.
std::vector<int> ParseInts(const std::string& text, std::size_t n, const std::string& what) {
  std::vector<int> v;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(',', start);
    const std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    char* stop = nullptr;
    const long x = std::strtol(part.c_str(), &stop, 10);
    if (part.empty() || *stop != '\0' || x < -1000000000L || x > 1000000000L) throw UsageError(what + " takes whole numbers");
    v.push_back(int(x));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (v.size() != n) throw UsageError(what + " takes " + std::to_string(n) + " numbers");
  return v;
}

std::vector<gr::TPoint> ParsePoints(const std::string& text, const std::string& what) {
  std::vector<gr::TPoint> points;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(';', start);
    const auto xy = ParseInts(text.substr(start, end == std::string::npos ? std::string::npos : end - start), 2, what);
    points.push_back(gr::TPoint{xy[0], xy[1]});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return points;
}

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

void Write(const std::string& path, const gr::TBitmap32& picture) {
  if (!WritePicture(path, picture)) throw std::runtime_error("Unknown file type: " + path);
}

int RunTemplate(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const bool findFace = TakeFlag(args, "--find-face");
  const Options o = ParseOptions(args, {"rect", "template", "features", "all"});
  const bool all = o.Has("all");
  if (all ? o.positional.size() != 1 : o.positional.size() != 2)
    throw UsageError(all ? "template --all needs IN only" : "template needs IN and OUT");
  if (all == o.Has("template")) throw UsageError("template needs either --template N or --all DIR");
  if (findFace == o.Has("rect")) throw UsageError("template needs either --rect L,T,R,B or --find-face");
  gr::TBitmap32 found;
  gr::TRect rect;
  if (findFace) {
    found = ReadPicture(o.positional[0]);
    rect = LargestFace(found).Rect;
  } else {
    const auto r = ParseInts(o.Get("rect"), 4, "--rect");
    rect = gr::TRect{r[0], r[1], r[2], r[3]};
    if (rect.IsEmpty()) throw UsageError("--rect needs Left < Right and Top < Bottom");
  }

  const bool manual = o.Has("features");
  effects::TDistortionTemplateMapEvent mapEvent;
  if (manual) {
    const auto points = ParsePoints(o.Get("features"), "--features");
    if (points.size() != 5) throw UsageError("--features takes five points x,y;x,y;x,y;x,y;x,y");
    effects::TFaceFeaturePoints features;
    for (std::size_t i = 0; i < 5; ++i) features[i] = points[i];
    mapEvent = effects::ManualMapEvent(rect, features);
  } else {
    mapEvent = effects::AutoMapEvent(rect);
  }
  effects::TDistortionTemplates templates =
      manual ? effects::CreateManualFaceFeatureTemplates() : effects::CreateAutoFaceFeatureTemplates();

  std::size_t first = 0, last = templates.size() - 1;
  if (!all) {
    const int n = o.Int("template", 0);
    if (n < 0 || std::size_t(n) >= templates.size())
      throw UsageError("--template takes 0 to " + std::to_string(templates.size() - 1));
    first = last = std::size_t(n);
  }

  gr::TBitmap32 picture = findFace ? std::move(found) : ReadPicture(o.positional[0]);
  if (all) {
    // A user naming a new folder expects it to be made.
    std::error_code ec;
    std::filesystem::create_directories(o.Get("all"), ec);
  }
  picture.SetResampler(gr::TResamplerKind::Linear);  // as on a document layer
  for (std::size_t n = first; n <= last; ++n) {
    gr::TBitmap32 result = picture;
    templates[n]->Apply(result, mapEvent);
    if (all) {
      char name[32];
      std::snprintf(name, sizeof name, "/template_%02zu", n);
      Write(o.Get("all") + name + Extension(o.positional[0]), result);
    } else {
      Write(o.positional[1], result);
    }
  }
  return 0;
}

RegisterCommand reg({"template",
                     "template IN OUT --rect L,T,R,B --template N [--features x,y;x,y;x,y;x,y;x,y]\n"
                     "template IN --rect L,T,R,B --all DIR [--features x,y;x,y;x,y;x,y;x,y]\n"
                     "template IN OUT --find-face --template N  (the largest face found, instead of --rect)",
                     RunTemplate});

}  // namespace
}  // namespace cli
