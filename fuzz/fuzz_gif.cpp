// GIF reader and header reader: see FuzzPicture.h.
#include "fuzz/FuzzPicture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzPicture(storage::TImageFileType::itGIF, data, size, "fuzz.gif");
}
