#pragma once
// A bounded reader of one named section of a 64-bit little-endian ELF file: where our native
// plug-ins keep their description. Reads bytes only; never loads the library.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace filters {

// The section our native plug-ins put their property list in.
inline constexpr std::string_view kPluginSectionName = ".pipl";

bool IsElfFile(std::span<const std::uint8_t> file);

// The contents of the first section of that name; none when the file is not a 64-bit
// little-endian ELF file, has no such section or the section lies outside the file.
std::optional<std::span<const std::uint8_t>> FindElfSection(std::span<const std::uint8_t> file,
                                                             std::string_view name);

}  // namespace filters
