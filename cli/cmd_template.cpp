// mugwright-cli template: the caricature wizard's templates without the dialogs.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "cli/CliNumbers.h"
#include "effects/grComic.h"

namespace cli {
namespace {

std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

// Numbers are parsed in this range first; the rectangle and the features must then lie within
// the picture, as the wizard's selection does.
constexpr int kCoordinateLimit = std::numeric_limits<int>::max();

void CheckWithin(const gr::TRect& picture, const gr::TRect& r, const std::string& what) {
  if (r.Left < picture.Left || r.Top < picture.Top || r.Right > picture.Right || r.Bottom > picture.Bottom)
    throw UsageError(what + " must lie within the picture, 0,0 to " + std::to_string(picture.Right) + "," +
                     std::to_string(picture.Bottom));
}

int RunTemplate(const std::vector<std::string>& args) {
  const Options o = ParseOptions(args, {"rect", "template", "features", "all"});
  const bool all = o.Has("all");
  if (all ? o.positional.size() != 1 : o.positional.size() != 2)
    throw UsageError(all ? "template --all needs IN only" : "template needs IN and OUT");
  if (all == o.Has("template")) throw UsageError("template needs either --template N or --all DIR");
  const gr::TRect rect = ParseRect(o.Get("rect"), "--rect", 0, kCoordinateLimit);
  if (rect.IsEmpty()) throw UsageError("--rect needs Left < Right and Top < Bottom");
  const bool manual = o.Has("features");
  const std::vector<gr::TPoint> points =
      manual ? ParsePoints(o.Get("features"), "--features", 0, kCoordinateLimit, 5)
             : std::vector<gr::TPoint>();
  effects::TDistortionTemplates templates =
      manual ? effects::CreateManualFaceFeatureTemplates() : effects::CreateAutoFaceFeatureTemplates();

  std::size_t first = 0, last = templates.size() - 1;
  if (!all) {
    if (!o.Has("template")) throw UsageError("missing --template");
    first = last = std::size_t(o.Int("template", 0, 0, int(templates.size()) - 1));
  }

  gr::TBitmap32 picture = ReadPicture(o.positional[0]);
  CheckWithin(picture.BoundsRect(), rect, "--rect");
  effects::TDistortionTemplateMapEvent mapEvent;
  if (manual) {
    effects::TFaceFeaturePoints features;
    for (std::size_t i = 0; i < 5; ++i) {
      CheckWithin(picture.BoundsRect(), gr::TRect{points[i].X, points[i].Y, points[i].X, points[i].Y}, "--features");
      features[i] = points[i];
    }
    mapEvent = effects::ManualMapEvent(rect, features);
  } else {
    mapEvent = effects::AutoMapEvent(rect);
  }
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
      WritePictureOrFail(o.Get("all") + name + Extension(o.positional[0]), result);
    } else {
      WritePictureOrFail(o.positional[1], result);
    }
  }
  return 0;
}

RegisterCommand reg({"template",
                     "template IN OUT --rect L,T,R,B --template N [--features x,y;x,y;x,y;x,y;x,y]\n"
                     "template IN --rect L,T,R,B --all DIR [--features x,y;x,y;x,y;x,y;x,y]",
                     RunTemplate});

}  // namespace
}  // namespace cli
