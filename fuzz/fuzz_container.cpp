// Container reader: the first byte chooses the container kind, the rest is the payload, which is
// scrambled here so that the decoders see the fuzzer's bytes after unscrambling.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "storage/KXMImg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const names[] = {"fuzz.kxb", "fuzz.kxp", "fuzz.kxm", "fuzz.kxj"};
  std::vector<std::uint8_t> container(data + 1, data + size);
  storage::UnscrambleContainer(container.data(), container.size());
  gr::TBitmap32 bitmap;
  try {
    storage::LoadContainerFromMemory(bitmap, names[data[0] % 4], container.data(), container.size());
  } catch (const std::exception&) {
  }
  return 0;
}
