// PNG through libpng. libpng reports errors by longjmp: the functions that call it keep every
// object with a destructor outside their own frame (in the state record) and test the setjmp
// first.
#include "storage/codecs/Codec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

struct PngState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0, pos = 0;
  std::FILE* file = nullptr;
  char error[256] = "PNG error";
  std::vector<png_bytep> rows;
  std::vector<std::uint8_t> indices;
};

void PngOnError(png_structp png, png_const_charp message) {
  auto* st = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(st->error, sizeof st->error, "%s", message);
  png_longjmp(png, 1);
}

void PngOnWarning(png_structp, png_const_charp) {}

void PngReadData(png_structp png, png_bytep out, png_size_t length) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  if (st->size - st->pos < length) png_error(png, "Read Error");
  std::memcpy(out, st->data + st->pos, length);
  st->pos += length;
}

void PngWriteData(png_structp png, png_bytep in, png_size_t length) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  if (std::fwrite(in, 1, length, st->file) != length) png_error(png, "Write Error");
}

void PngFlush(png_structp) {}

std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// libpng refuses a side over a million as invalid before the size could be checked: an intact
// IHDR (libpng insists on it coming first) is read here to tell the real reason. A damaged one
// is left to libpng's own message.
void CheckHeaderSize(const std::uint8_t* data, std::size_t size) {
  static const std::uint8_t ihdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (size < 33 || std::memcmp(data + 8, ihdr, 8) != 0 || crc32(0, data + 12, 17) != Be32(data + 29)) return;
  const std::uint32_t w = Be32(data + 16), h = Be32(data + 20);
  if (w <= 0x7FFFFFFF && h <= 0x7FFFFFFF) CheckPictureSize(w, h);
}

// The transparency rules: a single transparent colour (grey or RGB tRNS, or a palette with
// exactly one entry below 255) gives alpha 0 to the pixels of that colour; an alpha channel, or a
// palette with several entries below 255, gives each pixel its alpha.
bool PngDecode(PngState& st, TBitmap32& bitmap) {
  png_structp png = st.png;
  png_infop info = st.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &st, PngReadData);
  // No chunk can hold more than the file; we use none of the compressed text or profiles.
  png_set_chunk_malloc_max(png, st.size + 65536);
  // libpng allocates a chunk's declared length before reading it: a length beyond the end of
  // the file is refused first.
  for (std::size_t at = 8; at + 8 <= st.size;) {
    const std::uint32_t length = Be32(st.data + at);
    if (length > st.size - at - 8) png_error(png, "Read Error");
    if (std::memcmp(st.data + at + 4, "IEND", 4) == 0) break;
    at += 12 + std::size_t(length);
  }
  png_read_info(png, info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &w, &h, &depth, &colorType, &interlace, nullptr, nullptr);
  // Deflate expands at most 1032 times: more filtered bytes than that cannot be in the file.
  const std::uint64_t rawBytes =
      std::uint64_t(h) * (1 + (std::uint64_t(w) * png_get_channels(png, info) * depth + 7) / 8);
  if (rawBytes / 1032 > st.size + 65536) {
    std::snprintf(st.error, sizeof st.error, "Not enough image data");
    return false;
  }
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    TColor32 lut[256];
    std::fill(std::begin(lut), std::end(lut), gr::clBlack32);
    png_colorp palette = nullptr;
    int paletteSize = 0;
    png_get_PLTE(png, info, &palette, &paletteSize);
    for (int i = 0; i < paletteSize && i < 256; ++i) lut[i] = gr::Color32(palette[i].red, palette[i].green, palette[i].blue);
    if (hasTrns) {
      png_bytep trans = nullptr;
      int transCount = 0;
      png_get_tRNS(png, info, &trans, &transCount, nullptr);
      int below = 0, key = -1;
      for (int i = 0; i < transCount && i < paletteSize; ++i)
        if (trans[i] < 255) ++below, key = i;
      if (below == 1) {
        const TColor32 keyColor = lut[key] & 0x00FFFFFFu;
        for (TColor32& c : lut)
          if ((c & 0x00FFFFFFu) == keyColor) c = keyColor;
      } else if (below > 1) {
        for (int i = 0; i < transCount && i < paletteSize; ++i) lut[i] = gr::SetAlpha(lut[i], trans[i]);
      }
    }
    if (depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != w) png_error(png, "Unexpected row size");
    st.indices.resize(std::size_t(w) * h);
    st.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = st.indices.data() + std::size_t(y) * w;
    png_read_image(png, st.rows.data());
    bitmap.SetSize(int(w), int(h));
    TColor32* out = bitmap.Bits();
    for (std::size_t i = 0, n = st.indices.size(); i < n; ++i) out[i] = lut[st.indices[i]];
    return true;
  }
  png_set_expand(png);  // low-bit grey to 8 bits, tRNS colour to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_bgr(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !hasTrns) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "Unexpected row size");
  bitmap.SetSize(int(w), int(h));
  st.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = reinterpret_cast<png_bytep>(bitmap.ScanLine(int(y)));
  png_read_image(png, st.rows.data());
  return true;
}

bool PngEncode(PngState& st, const TBitmap32& bitmap) {
  png_structp png = st.png;
  png_infop info = st.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &st, PngWriteData, PngFlush);
  png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  png_set_bgr(png);
  png_write_image(png, st.rows.data());
  png_write_end(png, info);
  return true;
}

}  // namespace

void DecodePng(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string&) {
  PngState st;
  st.data = data;
  st.size = size;
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) Fail("Invalid PNG signature");
  CheckHeaderSize(data, size);
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, PngOnError, PngOnWarning);
  if (!st.png) throw std::bad_alloc();
  st.info = png_create_info_struct(st.png);
  struct Guard {
    PngState& s;
    ~Guard() { png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr); }
  } guard{st};
  if (!st.info) throw std::bad_alloc();
  if (!PngDecode(st, bitmap)) Fail(st.error);
  bitmap.Changed();
}

void EncodePng(const TBitmap32& bitmap, std::FILE* f, const std::string&) {
  PngState st;
  st.file = f;
  st.rows.resize(std::size_t(bitmap.Height()));
  for (int y = 0; y < bitmap.Height(); ++y)
    st.rows[std::size_t(y)] = reinterpret_cast<png_bytep>(const_cast<TColor32*>(bitmap.ScanLine(y)));
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, PngOnError, PngOnWarning);
  if (!st.png) throw std::bad_alloc();
  st.info = png_create_info_struct(st.png);
  struct Guard {
    PngState& s;
    ~Guard() { png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr); }
  } guard{st};
  if (!st.info) throw std::bad_alloc();
  if (!PngEncode(st, bitmap)) Fail(st.error);
}

}  // namespace storage::codecs
