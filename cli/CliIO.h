#pragma once
// Reading and writing pictures for the command-line tool, formats by extension.
#include <string>

#include "gr/Bitmap32.h"

namespace cli {

// Reads a picture, or a project flattened as the main window flattens it.
gr::TBitmap32 ReadPicture(const std::string& path);
// Writes by extension; ".qvp" makes a project with the picture as its only layer. An extension
// without a writer writes nothing and returns false.
bool WritePicture(const std::string& path, const gr::TBitmap32& picture);

}  // namespace cli
