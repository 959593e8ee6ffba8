// mugwright-cli template: the caricature wizard's templates without the dialogs.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "cli/CliNumbers.h"
#include "cli/FindFace.h"
#include "effects/grComic.h"

namespace cli {
namespace {

// A dot counts only after the last slash: "a.b/face.png" gives ".png" and "a.b/face" gives an
// empty string. The dot is part of the result.
std::string Extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  return path.substr(dot);
}

// Coordinates are whole numbers from 0; the rectangle must then lie within the picture, as the
// wizard's selection does (the templates size their maps by it).
constexpr int kCoordinateLimit = std::numeric_limits<int>::max();

// Right and Bottom may equal the picture's size, as they lie one past the last pixel. Left and Top
// aren't tested here; for a typed rectangle ParseRect has already held them to 0 or more.
void CheckWithin(const gr::TBitmap32& picture, const gr::TRect& r) {
  if (r.Right > picture.Width() || r.Bottom > picture.Height())
    throw UsageError("--rect must lie within the picture, 0,0 to " + std::to_string(picture.Width()) + "," +
                     std::to_string(picture.Height()));
}

int RunTemplate(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  // The flag has no value, so it must be taken out before ParseOptions sees the arguments.
  const bool findFace = TakeFlag(args, "--find-face");
  const Options o = ParseOptions(args, {"rect", "template", "features", "all"});
  const bool all = o.Has("all");
  if (all ? o.positional.size() != 1 : o.positional.size() != 2)
    throw UsageError(all ? "template --all needs IN only" : "template needs IN and OUT");
  // Equal answers mean that both options or neither were given, and both cases are refused. The
  // next line does the same for the rectangle.
  if (all == o.Has("template")) throw UsageError("template needs either --template N or --all DIR");
  if (findFace == o.Has("rect")) throw UsageError("template needs either --rect L,T,R,B or --find-face");
  gr::TBitmap32 found;
  gr::TRect rect;
  if (findFace) {
    found = ReadPicture(o.positional[0]);
    try {
      // A failed search is raised again as a FileError, so that the message names the picture.
      rect = LargestFace(found).Rect;
    } catch (const std::runtime_error& e) {
      throw FileError(o.positional[0], e.what());
    }
  } else {
    rect = ParseRect(o.Get("rect"), "--rect", 0, kCoordinateLimit);
    if (rect.IsEmpty()) throw UsageError("--rect needs Left < Right and Top < Bottom");
  }
  const bool manual = o.Has("features");
  const std::vector<gr::TPoint> points =
      manual ? ParsePoints(o.Get("features"), "--features", 0, kCoordinateLimit, 5)
             : std::vector<gr::TPoint>();
  // Features are relative to the rectangle's top-left corner, inside it as the wizard's markers.
  for (const gr::TPoint& p : points)
    if (p.X > rect.Width() || p.Y > rect.Height())
      throw UsageError("--features must lie within the rectangle, 0,0 to " + std::to_string(rect.Width()) + "," +
                       std::to_string(rect.Height()));
  // The template list and the map event chosen further down must be of the same kind, both manual
  // or both automatic.
  effects::TDistortionTemplates templates =
      manual ? effects::CreateManualFaceFeatureTemplates() : effects::CreateAutoFaceFeatureTemplates();

  // The range includes both ends and needs a list that isn't empty. With --template 3 both ends
  // become 3 and the loop runs once.
  std::size_t first = 0, last = templates.size() - 1;
  if (!all) {
    if (!o.Has("template")) throw UsageError("missing --template");
    first = last = std::size_t(o.Int("template", 0, 0, int(templates.size()) - 1));
  }

  // A picture already read for the face search is moved here instead of being read twice.
  gr::TBitmap32 picture = findFace ? std::move(found) : ReadPicture(o.positional[0]);
  CheckWithin(picture, rect);
  effects::TDistortionTemplateMapEvent mapEvent;
  if (manual) {
    effects::TFaceFeaturePoints features;
    // Reading five points relies on the count of 5 passed to ParsePoints above.
    for (std::size_t i = 0; i < 5; ++i) features[i] = points[i];
    mapEvent = effects::ManualMapEvent(rect, features);
  } else {
    mapEvent = effects::AutoMapEvent(rect);
  }
  if (all) {
    // A user naming a new folder expects it to be made.
    std::error_code ec;
    // The form with an error code doesn't throw, so a folder that can't be made is left for the
    // writes below to meet.
    std::filesystem::create_directories(o.Get("all"), ec);
  }
  picture.SetResampler(gr::TResamplerKind::Linear);  // as on a document layer
  for (std::size_t n = first; n <= last; ++n) {
    // Each template starts from a fresh copy; otherwise with --all the distortions would add up.
    gr::TBitmap32 result = picture;
    templates[n]->Apply(result, mapEvent);
    if (all) {
      char name[32];
      // Number 7 with the input face.png gives DIR/template_07.png. The prefix of 10 characters,
      // up to 20 digits and the terminating zero fit the 32 bytes.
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
                     "template IN --rect L,T,R,B --all DIR [--features x,y;x,y;x,y;x,y;x,y]\n"
                     "template IN OUT --find-face --template N  (the largest face found, instead of --rect)",
                     RunTemplate});

}  // namespace
}  // namespace cli
