// The update service's version file: any bytes the service may send (it refuses more than a
// version file holds) parse without fault, and a parsed version prints and parses back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "services/update/VersionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > services::kMaxVersionFileSize) return 0;
  const services::TVersionNumber v = services::ParseVersion(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!(services::ParseVersion(services::ToString(v)) == v)) __builtin_trap();
  (void)services::IsNewer(v, services::TVersionNumber{6, 0, 0, 1});
  return 0;
}
