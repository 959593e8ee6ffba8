/*
 * Little-endian writers grow a byte vector on demand, and two builders rest on them: one lays out
 * a property list, the other wraps resources in a minimal 64-bit PE file. PEFile builds the
 * resource section before its headers, because they need the section's size, and passes it the
 * virtual address that it then writes into the headers; the two must agree for the data to be
 * found. Input is not checked, so a test can describe a list that claims more than it holds.
 */
#pragma once
// Builds small PE files and property lists byte by byte, for the description readers' tests.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace petest {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits, low byte first: 0x8664 becomes 64 86. Writing past the end grows the
// vector and fills the gap with zeros; writing at b.size() appends.
inline void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}
inline void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline void Add32(Bytes& b, std::uint32_t v) { Put32(b, b.size(), v); }

// The first character lands in the top byte, so "8BIM" gives 0x3842494D and Add32 stores it
// reversed, as MIB8. The casts keep a negative char from spreading its sign bits.
constexpr std::uint32_t Four(const char* s) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

struct Property {
  std::uint32_t Key;
  Bytes Data;
};

inline Bytes Pascal(const std::string& s) {
  Bytes b{std::uint8_t(s.size())};
  b.insert(b.end(), s.begin(), s.end());
  return b;
}
inline Bytes Zero(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// A property list; `count` replaces the real count when given, `padLast` pads the last one.
inline Bytes PropertyList(const std::vector<Property>& props, long count = -1, bool padLast = true) {
  // These two bytes and the two 32-bit fields after them form the 10-byte header that the padding
  // below leaves out of its sum.
  Bytes b{1, 0};
  Add32(b, 0);
  Add32(b, count < 0 ? std::uint32_t(props.size()) : std::uint32_t(count));
  for (std::size_t i = 0; i < props.size(); ++i) {
    Add32(b, Four("8BIM"));
    Add32(b, props[i].Key);
    Add32(b, 0);
    Add32(b, std::uint32_t(props[i].Data.size()));
    b.insert(b.end(), props[i].Data.begin(), props[i].Data.end());
    if (padLast || i + 1 < props.size())
      while ((b.size() - 10) % 4) b.push_back(0);
  }
  return b;
}

inline Bytes Description(const std::string& category, const std::string& name, const std::string& entry = "Main") {
  return PropertyList({{Four("catg"), Pascal(category)}, {Four("name"), Pascal(name)}, {Four("wx86"), Zero(entry)}});
}

// A resource: its type and name, each a text or a number.
struct Resource {
  std::variant<std::string, std::uint32_t> Type, Name;
  Bytes Data;
};

// The resource section's bytes for a section at virtual address `rva`.
inline Bytes ResourceSection(const std::vector<Resource>& resources, std::uint32_t rva) {
  // Layout: root directory, then one name directory and one language directory per resource
  // (types are not shared, which the format allows), then data entries, names and data.
  const std::size_t n = resources.size();
  // With two resources the root takes 32 bytes, the name directories start at 32, the language
  // directories at 80, the data entries at 128 and the names at 160.
  const std::size_t root = 0, rootSize = 16 + 8 * n;
  const std::size_t names0 = rootSize, dirSize = 16 + 8;
  const std::size_t langs0 = names0 + n * dirSize;
  const std::size_t entries0 = langs0 + n * dirSize;
  std::size_t strings = entries0 + n * 16;
  Bytes b(strings);
  auto dir = [&](std::size_t at, std::uint32_t named, std::uint32_t ids) {
    Put16(b, at + 12, named);
    Put16(b, at + 14, ids);
  };
  auto text = [&](const std::string& s) {
    const std::size_t at = b.size();
    Put16(b, at, std::uint32_t(s.size()));
    for (char c : s) Put16(b, b.size(), std::uint8_t(c));
    return std::uint32_t(at) | 0x80000000u;
  };
  auto nameField = [&](const std::variant<std::string, std::uint32_t>& v) {
    return std::holds_alternative<std::string>(v) ? text(std::get<std::string>(v)) : std::get<std::uint32_t>(v);
  };
  std::uint32_t namedTypes = 0;
  // Entries keep the caller's order, and the format wants named ones before numbered ones, so a
  // mixed list must come in sorted that way.
  for (const Resource& r : resources) namedTypes += std::holds_alternative<std::string>(r.Type);
  dir(root, namedTypes, std::uint32_t(n - namedTypes));
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t nameDir = names0 + i * dirSize, langDir = langs0 + i * dirSize, entry = entries0 + i * 16;
    Put32(b, root + 16 + 8 * i, nameField(resources[i].Type));
    // The top bit marks an offset to another directory; the language entry below omits it because
    // it points at a data entry.
    Put32(b, root + 16 + 8 * i + 4, std::uint32_t(nameDir) | 0x80000000u);
    const bool named = std::holds_alternative<std::string>(resources[i].Name);
    dir(nameDir, named, !named);
    Put32(b, nameDir + 16, nameField(resources[i].Name));
    Put32(b, nameDir + 20, std::uint32_t(langDir) | 0x80000000u);
    dir(langDir, 0, 1);
    Put32(b, langDir + 16, 1033);
    Put32(b, langDir + 20, std::uint32_t(entry));
  }
  for (std::size_t i = 0; i < n; ++i) {
    while (b.size() % 4) b.push_back(0);
    const std::size_t at = b.size(), entry = entries0 + i * 16;
    b.insert(b.end(), resources[i].Data.begin(), resources[i].Data.end());
    // Directory offsets count from the section's start, but this address is relative to the image,
    // hence the added rva.
    Put32(b, entry, rva + std::uint32_t(at));
    Put32(b, entry + 4, std::uint32_t(resources[i].Data.size()));
  }
  return b;
}

// A 64-bit PE file with one ".rsrc" section holding the resources.
inline Bytes PEFile(const std::vector<Resource>& resources) {
  constexpr std::uint32_t kRva = 0x1000, kRaw = 0x200;
  const Bytes rsrc = ResourceSection(resources, kRva);
  Bytes b(kRaw);
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b[0x40] = 'P';
  b[0x41] = 'E';
  const std::size_t coff = 0x44, opt = coff + 20;
  Put16(b, coff, 0x8664);
  Put16(b, coff + 2, 1);
  Put16(b, coff + 16, 240);
  Put16(b, opt, 0x20B);
  Put32(b, opt + 108, 16);
  // The directory table starts at opt + 112 with 8 bytes per entry, so + 16 is the third entry,
  // the resource table.
  Put32(b, opt + 112 + 16, kRva);
  Put32(b, opt + 112 + 20, std::uint32_t(rsrc.size()));
  const std::size_t sec = opt + 240;
  const char name[8] = {'.', 'r', 's', 'r', 'c'};
  for (int i = 0; i < 8; ++i) b[sec + i] = std::uint8_t(name[i]);
  Put32(b, sec + 8, std::uint32_t(rsrc.size()));
  Put32(b, sec + 12, kRva);
  Put32(b, sec + 16, std::uint32_t(rsrc.size()));
  Put32(b, sec + 20, kRaw);
  b.resize(kRaw);
  b.insert(b.end(), rsrc.begin(), rsrc.end());
  return b;
}

}  // namespace petest
