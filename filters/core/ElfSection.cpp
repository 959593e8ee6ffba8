/*
 * Finds a named section in the bytes of an ELF file by walking its section header table. Offsets
 * and sizes from the file pass through Has before they are followed, and the result is a view into
 * the caller's bytes, valid only as long as they are.
 */
#include "filters/core/ElfSection.h"

#include <cstring>

namespace filters {

namespace {

std::uint64_t Le(std::span<const std::uint8_t> b, std::uint64_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

bool Has(std::span<const std::uint8_t> b, std::uint64_t at, std::uint64_t n) {
  // Subtracting instead of adding keeps a huge offset from wrapping round: with 100 bytes, at 90
  // and n 20 fail because 20 is more than 10.
  return at <= b.size() && n <= b.size() - at;
}

}  // namespace

bool IsElfFile(std::span<const std::uint8_t> file) {
  // 64-bit class, little-endian data.
  return file.size() >= 64 && std::memcmp(file.data(), "\x7F" "ELF", 4) == 0 && file[4] == 2 && file[5] == 1;
}

std::optional<std::span<const std::uint8_t>> FindElfSection(std::span<const std::uint8_t> file,
                                                             std::string_view name) {
  if (!IsElfFile(file)) return std::nullopt;
  const std::uint64_t table = Le(file, 0x28, 8);
  const std::uint64_t entrySize = Le(file, 0x3A, 2), count = Le(file, 0x3C, 2), names = Le(file, 0x3E, 2);
  // Both factors are 16-bit values, so the product cannot overflow 64 bits.
  if (entrySize < 64 || names >= count || !Has(file, table, entrySize * count)) return std::nullopt;
  auto header = [&](std::uint64_t i) { return table + i * entrySize; };
  const std::uint64_t strings = Le(file, header(names) + 0x18, 8), stringsSize = Le(file, header(names) + 0x20, 8);
  if (!Has(file, strings, stringsSize)) return std::nullopt;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t h = header(i);
    const std::uint64_t nameAt = Le(file, h, 4);
    // The extra byte is the terminating zero, which must also lie inside the string table.
    if (nameAt >= stringsSize || stringsSize - nameAt < name.size() + 1) continue;
    const std::uint8_t* text = file.data() + strings + nameAt;
    if (std::memcmp(text, name.data(), name.size()) != 0 || text[name.size()] != 0) continue;
    constexpr std::uint32_t kNoBits = 8;
    // Such a section occupies no bytes in the file.
    if (Le(file, h + 4, 4) == kNoBits) return std::nullopt;
    const std::uint64_t at = Le(file, h + 0x18, 8), size = Le(file, h + 0x20, 8);
    if (!Has(file, at, size)) return std::nullopt;
    return file.subspan(at, size);
  }
  return std::nullopt;
}

}  // namespace filters
