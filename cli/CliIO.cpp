#include "cli/CliIO.h"

#include <fstream>
#include <stdexcept>

// Until the picture file routines exist, only 32-bit BMP streams are read and written.
namespace cli {

gr::TBitmap32 ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Unable to open file: " + path);
  gr::TBitmap32 b;
  b.LoadFromStream(in);
  return b;
}

bool WritePicture(const std::string& path, const gr::TBitmap32& picture) {
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bmp") != 0) return false;
  std::ofstream out(path, std::ios::binary);
  if (!out) throw std::runtime_error("Unable to create file: " + path);
  picture.SaveToStream(out);
  return true;
}

}  // namespace cli
