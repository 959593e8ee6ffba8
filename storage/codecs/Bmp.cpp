// BMP: every bit depth, bit fields and run-length encoding read; 32-bit rows from the top
// written, alpha kept.
#include "storage/codecs/Codec.h"

#include "storage/SafeFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

// Assembling values byte by byte works at odd addresses and on hosts of either byte order.
std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

// Relies on Put16 dropping everything above the low 16 bits of v.
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

[[noreturn]] void BadBitmap() { Fail("Invalid bitmap"); }

// One colour channel of a packed pixel. The mask 0x7C00 gives shift 10 and 5 bits; a zero mask
// means the channel is absent.
struct BitMask {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit BitMask(std::uint32_t m = 0) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      bits = std::min(std::popcount(m), 32 - shift);
    }
  }
  // Returns the channel as 0 to 255, or absent when there is no mask: callers pass 0 for colours
  // and 255 for alpha. Fields wider than 8 bits keep their top 8. A 5-bit 19 is first moved up to
  // 152, then 152 >> 5 = 4 fills the low bits, giving 156; in the same way 31 reaches the full
  // 255.
  unsigned Get(std::uint32_t v, unsigned absent) const {
    if (!mask) return absent;
    std::uint32_t c = (v & mask) >> shift;
    if (bits >= 8) return unsigned(c >> (bits - 8));
    // Short fields repeat their bits downwards, as other BMP readers widen them.
    const std::uint32_t top = c << (8 - bits);
    std::uint32_t wide = top;
    for (int s = bits; s < 8; s += bits) wide |= top >> s;
    return unsigned(wide & 255);
  }
};

}  // namespace

namespace {

// Enough of the file's start for every header, the bit-field masks and the largest palette.
constexpr std::size_t kBmpProbe = 14 + 1024 + 16 + 256 * 4;

// What the headers say. have bytes of the file's start are at d; n is the file's size.
struct BmpLayout {
  // The 64-bit fields let a negative height be negated and sizes be multiplied without overflowing
  // an int.
  std::int64_t width = 0, height = 0;
  bool topDown = false, core = false, bitFields = false;
  unsigned bpp = 0;
  std::uint32_t compression = 0, offset = 0, colorsUsed = 0;
  std::size_t tableStart = 0;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool Empty() const { return width == 0 || height == 0; }
  // Bit fields that put B, G, R and A (or no alpha) where the bitmap keeps them.
  bool StandardMasks() const {
    return masks[0] == 0x00FF0000u && masks[1] == 0x0000FF00u && masks[2] == 0x000000FFu &&
           (masks[3] == 0 || masks[3] == 0xFF000000u);
  }
  // True when file rows can be copied into the bitmap unconverted. ReadBmpFile and DecodeBmp both
  // choose their fast path by this test, so they treat the same files alike.
  bool PlainRows() const { return bpp == 32 && (compression == 0 || (bitFields && StandardMasks())); }
};

// Every check of the headers that DecodeBmp makes before it looks at the pixels; an empty
// picture is accepted before its compression is examined.
BmpLayout ParseBmp(const std::uint8_t* d, std::size_t have, std::uint64_t n) {
  // 26 bytes are the 14-byte file header plus the 12-byte core header, the smallest accepted.
  // Bounds are tested against n, the whole file, while d may hold only its start; the header limit
  // of 1024 keeps the fields and masks read here within kBmpProbe.
  if (n < 26 || have < 26 || d[0] != 'B' || d[1] != 'M') BadBitmap();
  BmpLayout l;
  l.offset = Le32(d + 10);
  const std::uint32_t headerSize = Le32(d + 14);
  unsigned planes;
  l.core = headerSize == 12;
  if (l.core) {
    l.width = Le16(d + 18);
    l.height = std::int16_t(Le16(d + 20));
    planes = Le16(d + 22);
    l.bpp = Le16(d + 24);
  } else {
    if (headerSize < 40 || headerSize > 1024 || n < 14 + std::uint64_t(headerSize)) BadBitmap();
    l.width = std::int32_t(Le32(d + 18));
    l.height = std::int32_t(Le32(d + 22));
    planes = Le16(d + 26);
    l.bpp = Le16(d + 28);
    l.compression = Le32(d + 30);
    l.colorsUsed = Le32(d + 46);
  }
  // INT32_MIN is refused because its positive counterpart, 2147483648, does not fit the int that
  // callers convert the height to.
  if (planes != 1 || l.width < 0 || l.height == INT32_MIN) BadBitmap();
  l.topDown = l.height < 0;
  if (l.topDown) l.height = -l.height;
  // Billions of empty rows are still nothing to decode.
  if (l.Empty()) return l;

  // Masks for bit fields: inside a V2+ header, or following a 40-byte one.
  l.tableStart = 14 + headerSize;
  l.bitFields = l.compression == 3 || l.compression == 6;
  if (l.bitFields) {
    if (l.bpp != 16 && l.bpp != 32) BadBitmap();
    int count = l.compression == 6 ? 4 : 3;
    // The masks begin at 54 = 14 + 40 in both layouts. After a 40-byte header they are extra data
    // and push the palette back; in a longer header they are part of it. A 52-byte header ends at
    // 66, room for three masks, and a 56-byte one at 70, room for the fourth, alpha.
    std::size_t at = 54;
    if (headerSize == 40) {
      l.tableStart += std::size_t(count) * 4;
    } else {
      count = headerSize >= 56 ? 4 : 3;
    }
    if (at + std::size_t(count) * 4 > n) BadBitmap();
    for (int i = 0; i < count; ++i) l.masks[i] = Le32(d + at + 4 * i);
  } else if (l.compression == 1 || l.compression == 2) {
    // Each run-length scheme is tied to one depth, and its rows can only run from the bottom up.
    if ((l.compression == 1 && l.bpp != 8) || (l.compression == 2 && l.bpp != 4) || l.topDown) BadBitmap();
  } else if (l.compression != 0) {
    BadBitmap();
  }
  if (l.compression == 0 && l.bpp != 1 && l.bpp != 4 && l.bpp != 8 && l.bpp != 16 && l.bpp != 24 && l.bpp != 32)
    BadBitmap();
  // Callers subtract the offset from the unsigned file size, which would wrap round without this
  // check.
  if (l.offset > n) BadBitmap();
  CheckPictureSize(std::uint64_t(l.width), std::uint64_t(l.height));
  return l;
}

// Rows are padded to whole 4-byte units. Three pixels of 24 bits are 72 bits; (72 + 31) / 32 = 3
// units, so 12 bytes.
std::uint64_t BmpStride(const BmpLayout& l) { return ((std::uint64_t(l.width) * l.bpp + 31) / 32) * 4; }

// The pixel rows must all be in the file.
void CheckRowsPresent(const BmpLayout& l, std::uint64_t available) {
  // The last row may lack its padding. Two rows of three 24-bit pixels need 12 + 9 = 21 bytes, not
  // 24.
  const std::uint64_t rowBytes = (std::uint64_t(l.width) * l.bpp + 7) / 8;
  if (l.height > 0 && BmpStride(l) * std::uint64_t(l.height - 1) + rowBytes > available) BadBitmap();
}

// 32-bit rows the bitmap takes as they are; bit fields without alpha give alpha 255.
void FinishPlainRows(const BmpLayout& l, TBitmap32& bitmap) {
  // Uncompressed 32-bit rows keep the fourth byte as alpha, even when it is 0. Only bit fields
  // with no alpha mask are made opaque.
  if (!l.bitFields || l.masks[3] != 0) return;
  TColor32* p = bitmap.Bits();
  for (std::size_t i = 0, count = std::size_t(bitmap.Width()) * bitmap.Height(); i < count; ++i) p[i] |= 0xFF000000u;
}

}  // namespace

// An empty picture leaves the header at 0 x 0 and the caller decides whether to refuse it. For
// rows stored from the top the height is already positive here.
TImageHeader ReadBmpHeader(std::FILE* file, std::uint64_t size, const std::string&) {
  std::uint8_t probe[kBmpProbe];
  const BmpLayout l = ParseBmp(probe, ReadUpTo(file, probe, sizeof probe), size);
  TImageHeader header;
  if (!l.Empty()) header.width = int(l.width), header.height = int(l.height);
  return header;
}

// Plain 32-bit rows go straight from the file into the bitmap, without a second copy of the pixels
// in memory. Any other file is read whole and handed to DecodeBmp, which parses the headers again.
void ReadBmpFile(TBitmap32& bitmap, std::FILE* file, std::uint64_t size, const std::string& fileName) {
  std::uint8_t probe[kBmpProbe];
  const std::size_t have = ReadUpTo(file, probe, sizeof probe);
  const BmpLayout l = ParseBmp(probe, have, size);
  if (l.Empty() || !l.PlainRows()) {
    // Everything else is decoded from memory; those files are small or need their palette.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    // Reuses the bytes already probed; the file position stands just after them, so the next read
    // fetches the rest without a seek. The minimum keeps the copy inside the vector should the
    // probe hold more than size.
    std::memcpy(data.data(), probe, std::min<std::size_t>(have, data.size()));
    if (data.size() > have && ReadUpTo(file, data.data() + have, data.size() - have) != data.size() - have)
      Fail("Unable to open file: " + fileName);
    DecodeBmp(bitmap, data.data(), data.size(), fileName);
    return;
  }
  // Runs before the bitmap is sized, so a short file claiming huge dimensions is refused without
  // allocating its pixels.
  CheckRowsPresent(l, size - l.offset);
  const int w = int(l.width), h = int(l.height);
  // Clearing is skipped because the reads below overwrite every pixel; a short read raises instead
  // of leaving a gap unnoticed.
  bitmap.SetSizeUninitialised(w, h);
  const std::size_t row = std::size_t(w) * 4;
  if (fseeko(file, off_t(l.offset), SEEK_SET) != 0) Fail("Unable to open file: " + fileName);
  // Rows from the top are one block; rows from the bottom one read each.
  if (l.topDown) {
    if (ReadUpTo(file, bitmap.Bits(), row * h) != row * h) Fail("Unable to open file: " + fileName);
  } else {
    for (int r = 0; r < h; ++r)
      if (ReadUpTo(file, bitmap.ScanLine(h - 1 - r), row) != row) Fail("Unable to open file: " + fileName);
  }
  FinishPlainRows(l, bitmap);
  bitmap.Changed();
}

void DecodeBmp(TBitmap32& bitmap, const std::uint8_t* d, std::size_t n, const std::string&) {
  const BmpLayout l = ParseBmp(d, n, n);
  if (l.Empty()) {
    bitmap.SetSize(0, 0);
    bitmap.Changed();
    return;
  }
  const std::int64_t width = l.width, height = l.height;
  const bool topDown = l.topDown, bitFields = l.bitFields;
  const unsigned bpp = l.bpp;
  const std::uint32_t compression = l.compression;
  TColor32 palette[256];
  // Indexes beyond the colours actually present in the file draw as black.
  std::fill(std::begin(palette), std::end(palette), gr::clBlack32);
  if (bpp <= 8) {
    const std::size_t entry = l.core ? 3 : 4;
    // Zero colours used means the full table for the depth, such as 16 for 4 bits. The cap of 256
    // protects the array from a larger stored count.
    std::size_t count = l.colorsUsed ? l.colorsUsed : (std::size_t(1) << bpp);
    count = std::min<std::size_t>(count, 256);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = l.tableStart + i * entry;
      // Only blue, green and red are needed, so a last entry without its fourth byte still counts.
      // A table cut short ends the loop and leaves the remaining colours black.
      if (at + 3 > n) break;
      palette[i] = gr::Color32(d[at + 2], d[at + 1], d[at]);
    }
  }
  const std::uint8_t* bits = d + l.offset;
  const std::size_t available = n - l.offset;
  const int w = int(width), h = int(height);

  if (compression == 1 || compression == 2) {
    // Run-length encoded: a 2-byte code can skip up to 255 x 255 pixels.
    if (!WithinBudget(width, height, n, 4096)) BadBitmap();
    bitmap.SetSize(w, h);
    // Runs may skip pixels or stop early, so every pixel needs a colour beforehand.
    bitmap.Clear(gr::clBlack32);
    TColor32* px = bitmap.Bits();
    const bool rle4 = compression == 2;
    std::size_t i = 0;
    int x = 0, y = 0;  // y counts rows from the bottom
    // x advances even when the pixel falls outside and is dropped, so a literal run that is too
    // long is clipped at the right edge and does not wrap into the next row.
    auto put = [&](unsigned index) {
      if (x < w && y < h) px[std::size_t(h - 1 - y) * w + x] = palette[index];
      ++x;
    };
    // Data that runs out before the top row is accepted, and the rows not reached stay black.
    while (i + 1 < available && y < h) {
      const unsigned a = bits[i], b = bits[i + 1];
      i += 2;
      if (a > 0) {
        // In the 4-bit form a run alternates the two halves of b, high half first: a = 5 with b =
        // 0x12 writes 1, 2, 1, 2, 1.
        for (unsigned k = 0; k < a && x < w; ++k) put(rle4 ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
      } else if (b == 0) {
        x = 0;
        ++y;
      } else if (b == 1) {
        break;
      } else if (b == 2) {
        if (i + 1 >= available) break;
        // A jump right and up from the current position. It may land outside the picture, where
        // put and the loop condition handle it.
        x += bits[i];
        y += bits[i + 1];
        i += 2;
      } else {
        // Literal pixels, padded to an even byte count. Five 4-bit pixels take 3 bytes and i
        // advances by 4. The check below covers the pixel bytes but not the padding, so a final
        // literal without its pad byte is accepted.
        const std::size_t bytes = rle4 ? (b + 1) / 2 : b;
        if (i + bytes > available) BadBitmap();
        for (unsigned k = 0; k < b; ++k) put(rle4 ? ((k & 1) ? (bits[i + k / 2] & 15) : (bits[i + k / 2] >> 4)) : bits[i + k]);
        i += (bytes + 1) & ~std::size_t(1);
      }
    }
    bitmap.Changed();
    return;
  }

  CheckRowsPresent(l, available);
  const std::uint64_t stride = BmpStride(l);
  bitmap.SetSizeUninitialised(w, h);
  TBitmap32& out = bitmap;
  if (l.PlainRows()) {
    const std::size_t row = std::size_t(w) * 4;
    if (topDown && stride == row) {
      std::memcpy(out.Bits(), bits, row * h);
    } else {
      for (int r = 0; r < h; ++r) std::memcpy(out.ScanLine(topDown ? r : h - 1 - r), bits + stride * std::uint64_t(r), row);
    }
    FinishPlainRows(l, out);
    bitmap.Changed();
    return;
  }
  // With no mask set, Get returns the absent value, so 16-bit pixels without bit fields read as
  // 5-5-5 with alpha 255 and their top bit ignored.
  BitMask mr, mg, mb, ma;
  if (bitFields) {
    mr = BitMask(l.masks[0]), mg = BitMask(l.masks[1]), mb = BitMask(l.masks[2]), ma = BitMask(l.masks[3]);
  } else if (bpp == 16) {
    mr = BitMask(0x7C00), mg = BitMask(0x03E0), mb = BitMask(0x001F);
  }
  for (int r = 0; r < h; ++r) {
    const std::uint8_t* s = bits + stride * std::uint64_t(r);
    TColor32* o = out.ScanLine(topDown ? r : h - 1 - r);
    switch (bpp) {
      case 1:
      case 4:
      case 8: {
        const unsigned mask = (1u << bpp) - 1;
        for (int x = 0; x < w; ++x) {
          const std::size_t bit = std::size_t(x) * bpp;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0; at 1 bit, x = 10 is in byte 1 and shifts by 8 - 1 - 2 = 5.
          o[x] = palette[(s[bit / 8] >> (8 - bpp - bit % 8)) & mask];
        }
        break;
      }
      case 16:
        for (int x = 0; x < w; ++x) {
          const std::uint32_t v = Le16(s + 2 * x);
          o[x] = gr::Color32(mr.Get(v, 0), mg.Get(v, 0), mb.Get(v, 0), ma.Get(v, 255));
        }
        break;
      case 24:
        for (int x = 0; x < w; ++x) o[x] = gr::Color32(s[3 * x + 2], s[3 * x + 1], s[3 * x]);
        break;
      case 32:
        for (int x = 0; x < w; ++x) {
          // Reached only for bit fields with non-standard masks, since the other 32-bit files took
          // the plain path above.
          const std::uint32_t v = Le32(s + 4 * x);
          o[x] = gr::Color32(mr.Get(v, 0), mg.Get(v, 0), mb.Get(v, 0), ma.Get(v, 255));
        }
        break;
    }
  }
  bitmap.Changed();
}

// The negative height allows the bitmap's memory to be written in its own order, without turning
// rows over. Compression stays 0 in the zeroed header, so reading the file back takes the plain
// path and keeps alpha. A 2 x 3 picture has 24 pixel bytes and a file size of 78.
void EncodeBmp(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  const std::uint32_t w = std::uint32_t(bitmap.Width()), h = std::uint32_t(bitmap.Height());
  const std::uint32_t image = w * h * 4;
  std::uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, 54 + image);
  Put32(header + 10, 54);
  Put32(header + 14, 40);
  Put32(header + 18, w);
  Put32(header + 22, std::uint32_t(-std::int32_t(h)));  // rows from the top
  Put16(header + 26, 1);
  Put16(header + 28, 32);
  Put32(header + 34, image);
  if (std::fwrite(header, 1, 54, f) != 54) Fail("Failed to write file: " + fileName);
  // In blocks, each handed to the disk while the next is written.
  constexpr std::uint32_t kBlock = 8u << 20;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(bitmap.Bits());
  for (std::uint32_t at = 0; at < image; at += kBlock) {
    // The last block may be shorter: 20 MiB of pixels go out as 8, 8 and 4.
    const std::uint32_t n = std::min(kBlock, image - at);
    if (std::fwrite(bytes + at, 1, n, f) != n) Fail("Failed to write file: " + fileName);
    StartWritingOut(f);
  }
}

}  // namespace storage::codecs
