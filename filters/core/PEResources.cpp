/*
 * Parses the headers of a PE file held in memory and flattens its resource tree into a list.
 * ReadHeaders collects the section table and the place of the resource directory, ReadPEResources
 * turns that place into a file offset, and TWalker descends from there, one recursion per tree
 * level. Offsets inside the tree count from its root, while resource data is named by virtual
 * address and goes through RvaToOffset. The results hold spans into the caller's bytes, so those
 * bytes must outlive them.
 */
#include "filters/core/PEResources.h"

#include <algorithm>
#include <cstring>

namespace filters {

namespace {

// Little-endian reads that fail instead of reading past the end.
struct TReader {
  std::span<const std::uint8_t> Bytes;
  // Subtracts instead of adding, so a huge n cannot wrap: with 12 bytes, at 10 and n 4 compares 4
  // <= 2 and fails.
  bool Has(std::uint64_t at, std::uint64_t n) const { return at <= Bytes.size() && n <= Bytes.size() - at; }
  std::optional<std::uint32_t> U16(std::uint64_t at) const {
    if (!Has(at, 2)) return std::nullopt;
    return std::uint32_t(Bytes[at]) | std::uint32_t(Bytes[at + 1]) << 8;
  }
  std::optional<std::uint32_t> U32(std::uint64_t at) const {
    if (!Has(at, 4)) return std::nullopt;
    return std::uint32_t(Bytes[at]) | std::uint32_t(Bytes[at + 1]) << 8 | std::uint32_t(Bytes[at + 2]) << 16 |
           std::uint32_t(Bytes[at + 3]) << 24;
  }
};

struct TSection {
  std::uint32_t VirtualAddress, VirtualSize, RawOffset, RawSize;
};

struct THeaders {
  std::vector<TSection> Sections;
  std::uint32_t ResourceRva = 0, ResourceSize = 0;
};

// A bad signature, unknown magic or cut-off section table gives nothing, but a missing resource
// directory only leaves ResourceRva at 0.
std::optional<THeaders> ReadHeaders(const TReader& r) {
  if (!r.Has(0, 64) || r.Bytes[0] != 'M' || r.Bytes[1] != 'Z') return std::nullopt;
  const auto peAt = r.U32(0x3C);
  // The 24 bytes are the signature and the 20-byte COFF header, which is why the two U16 reads
  // below are dereferenced unchecked.
  if (!peAt || !r.Has(*peAt, 24) || std::memcmp(r.Bytes.data() + *peAt, "PE\0\0", 4) != 0) return std::nullopt;
  const std::uint64_t coff = *peAt + 4;
  const std::uint32_t sections = *r.U16(coff + 2);
  const std::uint32_t optionalSize = *r.U16(coff + 16);
  const std::uint64_t opt = coff + 20;
  const auto magic = r.U16(opt);
  if (!magic) return std::nullopt;
  // The data directories follow the standard and Windows fields, whose size the magic tells.
  std::uint64_t dirs;
  if (*magic == 0x10B)
    dirs = opt + 96;
  else if (*magic == 0x20B)
    dirs = opt + 112;
  else
    return std::nullopt;
  THeaders h;
  const auto count = r.U32(dirs - 4);
  // The resource directory is entry 2 of 8 bytes each, so it spans dirs + 16 to dirs + 24 and must
  // lie within the declared optional header.
  if (count && *count > 2 && dirs + 24 <= opt + optionalSize) {
    h.ResourceRva = r.U32(dirs + 16).value_or(0);
    h.ResourceSize = r.U32(dirs + 20).value_or(0);
  }
  const std::uint64_t table = opt + optionalSize;
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::uint64_t at = table + std::uint64_t(i) * 40;
    if (!r.Has(at, 40)) return std::nullopt;
    // The header stores each size before its address, hence the offsets 12, 8, 20, 16 for the
    // order of TSection.
    h.Sections.push_back({*r.U32(at + 12), *r.U32(at + 8), *r.U32(at + 20), *r.U32(at + 16)});
  }
  return h;
}

// The file offset of `size` bytes at a virtual address, when one section holds all of them.
std::optional<std::uint64_t> RvaToOffset(const THeaders& h, const TReader& r, std::uint32_t rva, std::uint32_t size) {
  for (const TSection& s : h.Sections) {
    // With VirtualAddress 0x1000, RawOffset 0x400 and RawSize 0x200, address 0x1010 maps to 0x410.
    // An address beyond the raw bytes but within VirtualSize still matches the section, then fails
    // below because the file has no bytes for it.
    const std::uint64_t extent = std::max(s.VirtualSize, s.RawSize);
    if (rva < s.VirtualAddress || rva - s.VirtualAddress >= extent) continue;
    const std::uint64_t inside = rva - s.VirtualAddress;
    if (inside + size > s.RawSize) return std::nullopt;
    const std::uint64_t at = std::uint64_t(s.RawOffset) + inside;
    if (!r.Has(at, size)) return std::nullopt;
    return at;
  }
  return std::nullopt;
}

class TWalker {
 public:
  TWalker(const TReader& r, const THeaders& h, std::uint64_t root, std::uint64_t rootSize, std::size_t limit)
      : r_(r), h_(h), root_(root), rootSize_(rootSize), limit_(limit) {}

  // `current` is passed by value, so each entry starts from its parent's type and name and
  // siblings do not affect each other.
  void Walk(std::uint64_t dir, int level, TPEResource current) {
    if (out.size() >= limit_ || level > 2) return;
    const auto named = r_.U16(Dir(dir) + 12), ids = r_.U16(Dir(dir) + 14);
    if (!named || !ids || dir + 16 > rootSize_) return;
    const std::uint32_t entries = *named + *ids;
    for (std::uint32_t i = 0; i < entries && out.size() < limit_; ++i) {
      // Every entry costs at least a step, so a directory that points back at itself ends.
      if (++steps_ > limit_ * 8) return;
      const std::uint64_t e = dir + 16 + std::uint64_t(i) * 8;
      if (e + 8 > rootSize_) return;
      // These reads cannot fail: the entry ends within rootSize_, and ReadPEResources has checked
      // that range against the file.
      const std::uint32_t nameField = *r_.U32(root_ + e), target = *r_.U32(root_ + e + 4);
      TPEResource next = current;
      std::string text;
      // The high bit selects a text: 0x80000120 means the name at offset 0x120, 0x00000010 means
      // number 16.
      const std::uint32_t number = nameField & 0x80000000u ? 0 : nameField;
      if (nameField & 0x80000000u) {
        const auto s = Text(nameField & 0x7FFFFFFFu);
        if (!s) continue;
        text = *s;
      }
      if (level == 0) {
        next.TypeName = text;
        next.TypeId = number;
      } else if (level == 1) {
        next.Name = text;
        next.Id = number;
      }
      if (target & 0x80000000u) {
        Walk(target & 0x7FFFFFFFu, level + 1, next);
      } else if (level == 2) {
        // The addition is done in 64 bits so that a large target cannot wrap past the check.
        if (target + 16ull > rootSize_) continue;
        const std::uint32_t rva = *r_.U32(root_ + target), size = *r_.U32(root_ + target + 4);
        const auto at = RvaToOffset(h_, r_, rva, size);
        if (!at) continue;
        next.Data = r_.Bytes.subspan(*at, size);
        out.push_back(std::move(next));
      }
    }
  }

  std::vector<TPEResource> out;

 private:
  std::uint64_t Dir(std::uint64_t offset) const { return root_ + offset; }

  // A name: a 16-bit length and that many UTF-16 units, kept when they are plain ASCII.
  std::optional<std::string> Text(std::uint64_t offset) const {
    const auto length = offset + 2 <= rootSize_ ? r_.U16(root_ + offset) : std::nullopt;
    if (!length || offset + 2 + std::uint64_t(*length) * 2 > rootSize_) return std::nullopt;
    std::string s;
    for (std::uint32_t i = 0; i < *length; ++i) {
      const std::uint32_t unit = *r_.U16(root_ + offset + 2 + std::uint64_t(i) * 2);
      // One '?' per other unit keeps the length, but different names can come out alike.
      s.push_back(unit < 128 ? char(unit) : '?');
    }
    return s;
  }

  const TReader& r_;
  const THeaders& h_;
  std::uint64_t root_, rootSize_;
  std::size_t limit_;
  // Shared by the whole recursion: a limit of 4096 allows 32768 entries in all.
  std::size_t steps_ = 0;
};

}  // namespace

bool IsPEFile(std::span<const std::uint8_t> file) { return ReadHeaders(TReader{file}).has_value(); }

std::vector<TPEResource> ReadPEResources(std::span<const std::uint8_t> file, std::size_t limit) {
  const TReader r{file};
  const auto h = ReadHeaders(r);
  if (!h || h->ResourceRva == 0 || h->ResourceSize < 16) return {};
  // The directory and everything it refers to by offset lie inside the resource data directory.
  std::uint32_t size = h->ResourceSize;
  std::optional<std::uint64_t> root;
  for (const TSection& s : h->Sections)
    if (h->ResourceRva >= s.VirtualAddress && h->ResourceRva - s.VirtualAddress < s.RawSize) {
      const std::uint64_t inside = h->ResourceRva - s.VirtualAddress;
      // Cut to the section's raw bytes: a size of 0x500 with 0x300 left becomes 0x300.
      size = std::uint32_t(std::min<std::uint64_t>(size, s.RawSize - inside));
      if (r.Has(s.RawOffset + inside, size)) root = s.RawOffset + inside;
      break;
    }
  if (!root) return {};
  TWalker walker(r, *h, *root, size, limit);
  walker.Walk(0, 0, {});
  // `out` is a member, not a local, so without the move the list would be copied.
  return std::move(walker.out);
}

}  // namespace filters
