#include "cli/CliIO.h"

#include <QFile>

#include "layers/Document.h"
#include "layers/ProjectLayers.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

namespace cli {

gr::TBitmap32 ReadPicture(const std::string& path) {
  if (storage::ImageFileType(path) == storage::TImageFileType::itProject) {
    layers::TDocument document;
    document.OpenProject(QFile::decodeName(QByteArray::fromStdString(path)));
    return std::move(*document.GetFlattenedImage());
  }
  gr::TBitmap32 b;
  storage::LoadFromImageFile(b, path);
  return b;
}

bool WritePicture(const std::string& path, const gr::TBitmap32& picture) {
  switch (storage::ImageFileType(path)) {
    case storage::TImageFileType::itProject:
      storage::WriteProject(path, layers::ProjectFromPicture(picture));
      return true;
    case storage::TImageFileType::itBitmap:
    case storage::TImageFileType::itPNG:
    case storage::TImageFileType::itGIF:
    case storage::TImageFileType::itJPEG:
    case storage::TImageFileType::itTIFF:
      storage::SaveToImageFile(picture, path);
      return true;
    case storage::TImageFileType::itContainer:
    case storage::TImageFileType::itUnknown:
      break;
  }
  return false;
}

}  // namespace cli
