#pragma once
// Reading and writing pictures for the command-line tool, formats by extension. Every failure
// is raised as a FileError naming the file, with the reader's or writer's message unchanged;
// a picture too large for memory gives "Not enough memory to open FILE (W × H pixels)".
#include <functional>
#include <string>

#include "gr/Bitmap32.h"

namespace cli {

// Reads a picture, or a project flattened as the main window flattens it.
gr::TBitmap32 ReadPicture(const std::string& path);
// Writes by extension; ".qvp" makes a project with the picture as its only layer. An extension
// without a writer writes nothing and returns false.
bool WritePicture(const std::string& path, const gr::TBitmap32& picture);
// As WritePicture, but an extension without a writer is the FileError "Unknown file type".
void WritePictureOrFail(const std::string& path, const gr::TBitmap32& picture);

// Runs work; what it raises becomes a FileError naming path (see above).
void OpeningFile(const std::string& path, const std::function<void()>& work);

}  // namespace cli
