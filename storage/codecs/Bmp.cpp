// BMP: every bit depth, bit fields and run-length encoding read; 32-bit rows from the top
// written, alpha kept.
#include "storage/codecs/Codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

std::uint16_t Le16(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

[[noreturn]] void BadBitmap() { Fail("Invalid bitmap"); }

struct BitMask {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit BitMask(std::uint32_t m = 0) : mask(m) {
    if (m) {
      shift = std::countr_zero(m);
      bits = std::min(std::popcount(m), 32 - shift);
    }
  }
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

void DecodeBmp(TBitmap32& bitmap, const std::uint8_t* d, std::size_t n, const std::string&) {
  if (n < 26 || d[0] != 'B' || d[1] != 'M') BadBitmap();
  const std::uint32_t offset = Le32(d + 10), headerSize = Le32(d + 14);
  std::int64_t width, height;
  unsigned planes, bpp;
  std::uint32_t compression = 0, colorsUsed = 0;
  bool core = headerSize == 12;
  if (core) {
    width = Le16(d + 18);
    height = std::int16_t(Le16(d + 20));
    planes = Le16(d + 22);
    bpp = Le16(d + 24);
  } else {
    if (headerSize < 40 || headerSize > 1024 || n < 14 + std::size_t(headerSize)) BadBitmap();
    width = std::int32_t(Le32(d + 18));
    height = std::int32_t(Le32(d + 22));
    planes = Le16(d + 26);
    bpp = Le16(d + 28);
    compression = Le32(d + 30);
    colorsUsed = Le32(d + 46);
  }
  if (planes != 1 || width < 0 || height == INT32_MIN) BadBitmap();
  const bool topDown = height < 0;
  if (topDown) height = -height;
  // Billions of empty rows are still nothing to decode.
  if (width == 0 || height == 0) {
    bitmap.SetSize(0, 0);
    bitmap.Changed();
    return;
  }

  // Masks for bit fields: inside a V2+ header, or following a 40-byte one.
  std::size_t tableStart = 14 + headerSize;
  std::uint32_t masks[4] = {0, 0, 0, 0};
  bool bitFields = compression == 3 || compression == 6;
  if (bitFields) {
    if (bpp != 16 && bpp != 32) BadBitmap();
    int count = compression == 6 ? 4 : 3;
    std::size_t at = 54;
    if (headerSize == 40) {
      tableStart += std::size_t(count) * 4;
    } else {
      count = headerSize >= 56 ? 4 : 3;
    }
    if (at + std::size_t(count) * 4 > n) BadBitmap();
    for (int i = 0; i < count; ++i) masks[i] = Le32(d + at + 4 * i);
  } else if (compression == 1 || compression == 2) {
    if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4) || topDown) BadBitmap();
  } else if (compression != 0) {
    BadBitmap();
  }
  if (compression == 0 && bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) BadBitmap();

  TColor32 palette[256];
  std::fill(std::begin(palette), std::end(palette), gr::clBlack32);
  if (bpp <= 8) {
    const std::size_t entry = core ? 3 : 4;
    std::size_t count = colorsUsed ? colorsUsed : (std::size_t(1) << bpp);
    count = std::min<std::size_t>(count, 256);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t at = tableStart + i * entry;
      if (at + 3 > n) break;
      palette[i] = gr::Color32(d[at + 2], d[at + 1], d[at]);
    }
  }
  if (offset > n) BadBitmap();
  CheckPictureSize(std::uint64_t(width), std::uint64_t(height));
  const std::uint8_t* bits = d + offset;
  const std::size_t available = n - offset;
  const int w = int(width), h = int(height);

  if (compression == 1 || compression == 2) {
    // Run-length encoded: a 2-byte code can skip up to 255 x 255 pixels.
    if (!WithinBudget(width, height, n, 4096)) BadBitmap();
    bitmap.SetSize(w, h);
    bitmap.Clear(gr::clBlack32);
    TColor32* px = bitmap.Bits();
    const bool rle4 = compression == 2;
    std::size_t i = 0;
    int x = 0, y = 0;  // y counts rows from the bottom
    auto put = [&](unsigned index) {
      if (x < w && y < h) px[std::size_t(h - 1 - y) * w + x] = palette[index];
      ++x;
    };
    while (i + 1 < available && y < h) {
      const unsigned a = bits[i], b = bits[i + 1];
      i += 2;
      if (a > 0) {
        for (unsigned k = 0; k < a && x < w; ++k) put(rle4 ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
      } else if (b == 0) {
        x = 0;
        ++y;
      } else if (b == 1) {
        break;
      } else if (b == 2) {
        if (i + 1 >= available) break;
        x += bits[i];
        y += bits[i + 1];
        i += 2;
      } else {
        const std::size_t bytes = rle4 ? (b + 1) / 2 : b;
        if (i + bytes > available) BadBitmap();
        for (unsigned k = 0; k < b; ++k) put(rle4 ? ((k & 1) ? (bits[i + k / 2] & 15) : (bits[i + k / 2] >> 4)) : bits[i + k]);
        i += (bytes + 1) & ~std::size_t(1);
      }
    }
    bitmap.Changed();
    return;
  }

  const std::uint64_t stride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
  const std::uint64_t rowBytes = (std::uint64_t(width) * bpp + 7) / 8;
  if (height > 0 && stride * std::uint64_t(height - 1) + rowBytes > available) BadBitmap();
  bitmap.SetSize(w, h);
  TBitmap32& out = bitmap;
  BitMask mr, mg, mb, ma;
  if (bitFields) {
    mr = BitMask(masks[0]), mg = BitMask(masks[1]), mb = BitMask(masks[2]), ma = BitMask(masks[3]);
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
        if (!bitFields) {
          // Uncompressed 32-bit rows are taken as they are, alpha bytes included.
          std::memcpy(o, s, std::size_t(w) * 4);
        } else {
          for (int x = 0; x < w; ++x) {
            const std::uint32_t v = Le32(s + 4 * x);
            o[x] = gr::Color32(mr.Get(v, 0), mg.Get(v, 0), mb.Get(v, 0), ma.Get(v, 255));
          }
        }
        break;
    }
  }
  bitmap.Changed();
}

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
  if (std::fwrite(header, 1, 54, f) != 54 ||
      (image && std::fwrite(bitmap.Bits(), 1, image, f) != image))
    Fail("Failed to write file: " + fileName);
}

}  // namespace storage::codecs
