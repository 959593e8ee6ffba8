/*
 * Moves pictures between files and bitmaps, running the work inside AboutFile so that its failures
 * carry the path. Projects go through layers: reading flattens a document, writing wraps the
 * picture as a project. A type without a writer is reported by a false return, which
 * WritePictureOrFail turns into an exception.
 */
#include "cli/CliIO.h"

#include <QFile>

#include <new>
#include <stdexcept>

#include "cli/Cli.h"
#include "layers/Document.h"
#include "layers/ProjectLayers.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

namespace cli {
namespace {

std::string Size(int w, int h) { return " (" + std::to_string(w) + " \u00d7 " + std::to_string(h) + " pixels)"; }

// verb is "open" or "write".
void AboutFile(const std::string& path, const std::string& verb, const std::function<void()>& work) {
  try {
    work();
  } catch (const FileError&) {
    // Has to come before the runtime_error handler, which would also match a FileError and replace
    // the file it names with this path.
    throw;
  } catch (const gr::TBitmapAllocError& e) {
    throw FileError(path, "Not enough memory to " + verb + " " + path + Size(e.Width, e.Height));
  } catch (const std::bad_alloc&) {
    throw FileError(path, "Not enough memory to " + verb + " " + path);
  } catch (const std::length_error&) {
    // length_error is a logic_error, so the last handler would miss it; a container throws it when
    // asked for more elements than it can ever hold.
    throw FileError(path, "Not enough memory to " + verb + " " + path);
  } catch (const std::runtime_error& e) {
    throw FileError(path, e.what());
  }
}

}  // namespace

void OpeningFile(const std::string& path, const std::function<void()>& work) { AboutFile(path, "open", work); }

gr::TBitmap32 ReadPicture(const std::string& path) {
  gr::TBitmap32 b;
  OpeningFile(path, [&] {
    if (storage::ImageFileType(path) == storage::TImageFileType::itProject) {
      // The editor's own document and opening rules, without its questions.
      NeedGui();
      layers::TDocument document;
      document.OpenProject(QFile::decodeName(QByteArray::fromStdString(path)));
      // The document ends with this block, so its flattened image can be moved out instead of
      // copied.
      b = std::move(*document.GetFlattenedImage());
    } else {
      storage::LoadFromImageFile(b, path);
    }
  });
  return b;
}

bool WritePicture(const std::string& path, const gr::TBitmap32& picture) {
  // Cleared only for types without a writer; a write that fails leaves by exception instead.
  bool written = true;
  AboutFile(path, "write", [&] {
    switch (storage::ImageFileType(path)) {
      case storage::TImageFileType::itProject:
        NeedGui();
        storage::WriteProject(path, layers::ProjectFromPicture(picture));
        break;
      case storage::TImageFileType::itBitmap:
      case storage::TImageFileType::itPNG:
      case storage::TImageFileType::itGIF:
      case storage::TImageFileType::itJPEG:
      case storage::TImageFileType::itTIFF:
        storage::SaveToImageFile(picture, path);
        break;
      case storage::TImageFileType::itContainer:
      case storage::TImageFileType::itUnknown:
        written = false;
        break;
    }
  });
  return written;
}

void WritePictureOrFail(const std::string& path, const gr::TBitmap32& picture) {
  if (!WritePicture(path, picture)) throw FileError(path, "Unknown file type");
}

}  // namespace cli
