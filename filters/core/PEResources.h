#pragma once
// A bounded reader of the resource directory of a Windows PE file (32- or 64-bit), for the
// descriptions of Windows filter plug-ins. Reads bytes only; never loads or runs anything.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace filters {

struct TPEResource {
  // The type and the name: a text (upper case as stored) or a number when the text is empty.
  std::string TypeName;
  std::uint32_t TypeId = 0;
  std::string Name;
  std::uint32_t Id = 0;
  std::span<const std::uint8_t> Data;  // inside the file's bytes
};

// Whether the bytes begin like a PE file ("MZ" and a "PE\0\0" header inside the file).
bool IsPEFile(std::span<const std::uint8_t> file);

// Every resource of the file in directory order (type, name, language), at most `limit`.
// A file that is not PE, or whose resource directory is broken, gives what could be read
// before the fault (nothing when the headers themselves are broken).
std::vector<TPEResource> ReadPEResources(std::span<const std::uint8_t> file, std::size_t limit = 4096);

}  // namespace filters
