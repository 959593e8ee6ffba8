// PNG reader: any input either decodes or raises; never a crash, hang or huge allocation.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "storage/_GR32.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  gr::TBitmap32 bitmap;
  try {
    storage::LoadImageFromMemory(bitmap, storage::TImageFileType::itPNG, data, size, "fuzz.png");
  } catch (const std::exception&) {
  }
  return 0;
}
