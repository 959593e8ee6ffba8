/*
 * Brings pictures and projects into one layered document and writes such a document back,
 * branching on the type ImageFileType finds for the path. On reading, both branches end in
 * LoadProject, because a plain picture is first wrapped as a project. On writing, a project is
 * built from the layers, while other types go through WritePicture as one image.
 */
#include "cli/CliDocument.h"

#include <cstdlib>

#include "cli/Cli.h"
#include "cli/CliIO.h"
#include "layers/DocumentResize.h"
#include "layers/ProjectLayers.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

namespace cli {

std::unique_ptr<layers::TDocument> ReadDocument(const std::string& path) {
  NeedGui();
  auto document = std::make_unique<layers::TDocument>();
  OpeningFile(path, [&] {
    if (storage::ImageFileType(path) == storage::TImageFileType::itProject) {
      document->LoadProject(storage::ReadProject(path));
    } else {
      gr::TBitmap32 picture;
      storage::LoadFromImageFile(picture, path);
      document->LoadProject(layers::ProjectFromPicture(picture));
    }
  });
  return document;
}

bool WriteDocument(const std::string& path, layers::TDocument& document) {
  if (storage::ImageFileType(path) != storage::TImageFileType::itProject)
    return WritePicture(path, *document.GetFlattenedImage());
  layers::TLayer& background = *document.BackgroundLayer();
  const int width = document.CanvasWidth(), height = document.CanvasHeight();
  const gr::TFloatRect& r = background.Location();
  // The comparison is exact: on an 800 by 600 canvas only 0,0,800,600 at angle 0 counts as whole.
  // A background at 10,0,810,600 is redrawn first, which changes the caller's document.
  const bool whole = r.Left == 0 && r.Top == 0 && r.Right == float(width) && r.Bottom == float(height) &&
                     background.Angle() == 0;
  // Reading a project stretches its background over the canvas, whatever its place was.
  if (!whole) layers::FlattenBackgroundToCanvas(background, width, height, 0);
  storage::WriteProject(path, layers::ProjectFromLayers(document.Layers(), width, height, document.ActiveLayer()));
  return true;
}

std::pair<int, int> ParseSize(const std::string& text) {
  const std::size_t comma = text.find(',');
  auto side = [&](const std::string& s) {
    // strtol stops at the first character it can't use, so "640x" fails on *end, and "640,480,3"
    // fails because the second side is "480,3".
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || v < 1 || v > 16000) throw UsageError("--size takes W,H from 1 to 16000");
    return int(v);
  };
  if (comma == std::string::npos) throw UsageError("--size takes W,H from 1 to 16000");
  return {side(text.substr(0, comma)), side(text.substr(comma + 1))};
}

}  // namespace cli
