#include "storage/_GR32.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <jerror.h>
#include <libimagequant.h>
#include <png.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cctype>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "storage/KXMImg.h"
#include "storage/SafeFile.h"

namespace storage {

using gr::TBitmap32;
using gr::TColor32;

namespace {

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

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

// A damaged file must not make us allocate far more than its bytes can encode. Each format gives
// its best compression ratio (pixels a byte); small pictures always pass.
constexpr std::uint64_t kFreePixels = std::uint64_t(1) << 22;
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;
bool WithinBudget(std::uint64_t width, std::uint64_t height, std::size_t fileSize, std::uint64_t pixelsPerByte) {
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return false;
  const std::uint64_t pixels = width * height;
  if (pixels > kMaxPixels) return false;
  return pixels <= kFreePixels || pixels / pixelsPerByte <= fileSize;
}

// ---------------------------------------------------------------------------------------------
// BMP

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

void DecodeBmp(TBitmap32& bitmap, const std::uint8_t* d, std::size_t n) {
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
  if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) BadBitmap();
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


[[noreturn]] void TooLarge() { Fail("Picture is larger than its file can hold"); }

// ---------------------------------------------------------------------------------------------
// PNG. libpng reports errors by longjmp: the functions that call it keep every object with a
// destructor outside their own frame (in the state record) and test the setjmp first.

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
    const std::uint32_t length = (std::uint32_t(st.data[at]) << 24) | (std::uint32_t(st.data[at + 1]) << 16) |
                                 (std::uint32_t(st.data[at + 2]) << 8) | st.data[at + 3];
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
  if (std::uint64_t(w) * h > kMaxPixels || rawBytes / 1032 > st.size + 65536) {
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

void DecodePng(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size) {
  PngState st;
  st.data = data;
  st.size = size;
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) Fail("Invalid PNG signature");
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

void EncodePng(const TBitmap32& bitmap, std::FILE* f) {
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

// ---------------------------------------------------------------------------------------------
// JPEG. libjpeg's error_exit would end the program: ours jumps back with the message instead.

struct JpegError {
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = "JPEG error";
};

void JpegErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}
void JpegOutputMessage(j_common_ptr) {}
// Warnings that mean the picture is cut short or its data is damaged are errors here.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER || code == JWRN_HUFF_BAD_CODE) JpegErrorExit(cinfo);
  cinfo->err->num_warnings++;
}
// A progressive file can hold thousands of tiny scans, each redecoding the whole picture.
void JpegProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > 500) {
    auto* e = reinterpret_cast<JpegError*>(cinfo->err);
    std::snprintf(e->message, sizeof e->message, "Too many JPEG scans");
    std::longjmp(e->jump, 1);
  }
}

struct JpegReadState {
  jpeg_decompress_struct cinfo;
  JpegError error;
  std::vector<std::uint8_t> row;
  bool created = false;
};

bool JpegDecode(JpegReadState& st, TBitmap32& bitmap, const std::uint8_t* data, std::size_t size) {
  j_decompress_ptr c = &st.cinfo;
  c->err = jpeg_std_error(&st.error.mgr);
  st.error.mgr.error_exit = JpegErrorExit;
  st.error.mgr.output_message = JpegOutputMessage;
  st.error.mgr.emit_message = JpegEmitMessage;
  if (setjmp(st.error.jump)) return false;
  jpeg_create_decompress(c);
  st.created = true;
  st.error.progress.progress_monitor = JpegProgress;
  c->progress = &st.error.progress;
  jpeg_mem_src(c, data, static_cast<unsigned long>(size));
  jpeg_read_header(c, TRUE);
  // An entropy-coded block takes at least a bit or two; arithmetic coding and subsampled
  // progressive scans go further, hence the generous ratio.
  if (!WithinBudget(c->image_width, c->image_height, size, 2048)) {
    std::snprintf(st.error.message, sizeof st.error.message, "Picture is larger than its file can hold");
    return false;
  }
  const bool cmyk = c->jpeg_color_space == JCS_CMYK || c->jpeg_color_space == JCS_YCCK;
  c->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  jpeg_start_decompress(c);
  bitmap.SetSize(int(c->output_width), int(c->output_height));
  if (cmyk) st.row.resize(std::size_t(c->output_width) * 4);
  while (c->output_scanline < c->output_height) {
    const int y = int(c->output_scanline);
    JSAMPROW row = cmyk ? st.row.data() : reinterpret_cast<JSAMPROW>(bitmap.ScanLine(y));
    if (jpeg_read_scanlines(c, &row, 1) != 1) JpegErrorExit(reinterpret_cast<j_common_ptr>(c));
    if (cmyk) {
      // Adobe writes CMYK inverted, as nearly every CMYK JPEG is.
      TColor32* o = bitmap.ScanLine(y);
      const std::uint8_t* s = st.row.data();
      for (unsigned x = 0; x < c->output_width; ++x, s += 4) {
        const unsigned k = s[3];
        o[x] = gr::Color32(s[0] * k / 255, s[1] * k / 255, s[2] * k / 255);
      }
    }
  }
  return true;
}

void DecodeJpeg(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size) {
  JpegReadState st;
  struct Guard {
    JpegReadState& s;
    ~Guard() {
      if (s.created) jpeg_destroy_decompress(&s.cinfo);
    }
  } guard{st};
  if (!JpegDecode(st, bitmap, data, size)) Fail(st.error.message);
  bitmap.Changed();
}

struct JpegWriteState {
  jpeg_compress_struct cinfo;
  JpegError error;
  bool created = false;
};

bool JpegEncode(JpegWriteState& st, const TBitmap32& bitmap, std::FILE* f) {
  j_compress_ptr c = &st.cinfo;
  c->err = jpeg_std_error(&st.error.mgr);
  st.error.mgr.error_exit = JpegErrorExit;
  st.error.mgr.output_message = JpegOutputMessage;
  if (setjmp(st.error.jump)) return false;
  jpeg_create_compress(c);
  st.created = true;
  jpeg_stdio_dest(c, f);
  c->image_width = JDIMENSION(bitmap.Width());
  c->image_height = JDIMENSION(bitmap.Height());
  c->input_components = 4;
  c->in_color_space = JCS_EXT_BGRX;  // alpha dropped, every pixel keeps its stored colour
  jpeg_set_defaults(c);
  jpeg_set_quality(c, 90, TRUE);
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(bitmap.ScanLine(int(c->next_scanline))));
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

void EncodeJpeg(const TBitmap32& bitmap, std::FILE* f) {
  JpegWriteState st;
  struct Guard {
    JpegWriteState& s;
    ~Guard() {
      if (s.created) jpeg_destroy_compress(&s.cinfo);
    }
  } guard{st};
  if (!JpegEncode(st, bitmap, f)) Fail(st.error.message);
}

// ---------------------------------------------------------------------------------------------
// GIF: the first frame drawn at the picture's full size over maroon, then maroon made
// transparent, so real maroon pixels turn transparent too.

struct GifInput {
  const std::uint8_t* data;
  std::size_t size, pos;
};

int GifRead(GifFileType* gif, GifByteType* out, int length) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const std::size_t n = std::min(std::size_t(length < 0 ? 0 : length), in->size - in->pos);
  if (n) std::memcpy(out, in->data + in->pos, n);  // an empty payload has no buffer at all
  in->pos += n;
  return int(n);
}

[[noreturn]] void GifFail(int code) {
  const char* text = GifErrorString(code);
  Fail(text ? text : "GIF error");
}

void DecodeGif(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size) {
  GifInput input{data, size, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, GifRead, &error);
  if (!gif) GifFail(error);
  struct Guard {
    GifFileType* g;
    ~Guard() {
      int e;
      DGifCloseFile(g, &e);
    }
  } guard{gif};

  int transparent = -1;
  for (;;) {
    GifRecordType record;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) GifFail(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) Fail("GIF file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) GifFail(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) GifFail(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) GifFail(gif->Error);
    break;
  }
  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) Fail("GIF image has no color map");
  const int frameW = desc.Width, frameH = desc.Height;
  int canvasW = gif->SWidth, canvasH = gif->SHeight;
  if (canvasW <= 0 || canvasH <= 0) canvasW = desc.Left + frameW, canvasH = desc.Top + frameH;
  // LZW codes stand for at most 4096 pixels; beyond that the canvas is empty space.
  if (!WithinBudget(std::uint64_t(canvasW), std::uint64_t(canvasH), size, 4096) || frameW <= 0 || frameH <= 0 ||
      !WithinBudget(std::uint64_t(frameW), std::uint64_t(frameH), size, 4096))
    TooLarge();
  TColor32 lut[256];
  std::fill(std::begin(lut), std::end(lut), gr::clBlack32);
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    lut[i] = gr::Color32(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
  if (transparent >= 0) lut[transparent] = clMaroon32;

  bitmap.SetSize(canvasW, canvasH);
  TBitmap32& out = bitmap;
  out.Clear(clMaroon32);
  std::vector<GifPixelType> line(std::size_t(frameW), 0);
  auto drawRow = [&](int row) {
    const int y = desc.Top + row;
    if (y < 0 || y >= canvasH) return;
    TColor32* o = out.ScanLine(y);
    for (int x = 0; x < frameW; ++x) {
      const int cx = desc.Left + x;
      if (cx >= 0 && cx < canvasW) o[cx] = lut[line[std::size_t(x)]];
    }
  };
  if (desc.Interlace) {
    static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int row = start[pass]; row < frameH; row += step[pass]) {
        if (DGifGetLine(gif, line.data(), frameW) == GIF_ERROR) GifFail(gif->Error);
        drawRow(row);
      }
  } else {
    for (int row = 0; row < frameH; ++row) {
      if (DGifGetLine(gif, line.data(), frameW) == GIF_ERROR) GifFail(gif->Error);
      drawRow(row);
    }
  }
  MakeColorTransparent(out, clMaroon);
}

int GifWrite(GifFileType* gif, const GifByteType* in, int length) {
  return int(std::fwrite(in, 1, std::size_t(length), static_cast<std::FILE*>(gif->UserData)));
}

// Transparent and maroon pixels become the transparent index; every other pixel is opaque in
// its own colour, reduced to at most 256 colours by libimagequant.
void EncodeGif(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  const int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0 || w > 65535 || h > 65535) Fail("Failed to write file: " + fileName);
  const std::size_t n = std::size_t(w) * h;
  std::vector<liq_color> rgba(n);
  const TColor32* src = bitmap.Bits();
  for (std::size_t i = 0; i < n; ++i) {
    const TColor32 c = src[i];
    if (gr::AlphaComponent(c) == 0 || (c & 0x00FFFFFFu) == (clMaroon32 & 0x00FFFFFFu))
      rgba[i] = liq_color{128, 0, 0, 0};
    else
      rgba[i] = liq_color{std::uint8_t(gr::RedComponent(c)), std::uint8_t(gr::GreenComponent(c)),
                          std::uint8_t(gr::BlueComponent(c)), 255};
  }
  std::vector<std::uint8_t> indices(n);
  liq_palette palette{};
  // A picture of at most 256 colours (the key counting as one) keeps them exactly.
  std::unordered_map<std::uint32_t, std::uint8_t> exact;
  for (std::size_t i = 0; i < n && exact.size() <= 256; ++i) {
    const liq_color& c = rgba[i];
    const std::uint32_t key = std::uint32_t(c.r) | (std::uint32_t(c.g) << 8) | (std::uint32_t(c.b) << 16) |
                              (std::uint32_t(c.a) << 24);
    auto [it, added] = exact.try_emplace(key, std::uint8_t(exact.size()));
    if (added && exact.size() <= 256) palette.entries[exact.size() - 1] = c;
    indices[i] = it->second;
  }
  if (exact.size() <= 256) {
    palette.count = unsigned(exact.size());
  } else {
    liq_attr* attr = liq_attr_create();
    if (!attr) throw std::bad_alloc();
    // Speed 8 is five times faster than the default for a slightly larger error: the user waits
    // for a save.
    liq_set_speed(attr, 8);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result* result = nullptr;
    bool ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
    if (ok) {
      liq_set_dithering_level(result, 1.0f);
      ok = liq_write_remapped_image(result, image, indices.data(), indices.size()) == LIQ_OK;
      if (ok) palette = *liq_get_palette(result);
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    if (!ok) Fail("Failed to write file: " + fileName);
  }
  int transparent = -1;
  int mapSize = 2;
  while (mapSize < int(palette.count)) mapSize *= 2;
  ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
  if (!map) throw std::bad_alloc();
  struct MapGuard {
    ColorMapObject* m;
    ~MapGuard() { GifFreeMapObject(m); }
  } mapGuard{map};
  for (int i = 0; i < int(palette.count); ++i) {
    const liq_color& c = palette.entries[i];
    if (c.a < 128 && transparent < 0) {
      transparent = i;
      map->Colors[i] = GifColorType{128, 0, 0};
    } else if (c.r == 128 && c.g == 0 && c.b == 0) {
      // An opaque colour quantized onto the key would read back transparent.
      map->Colors[i] = GifColorType{128, 0, 1};
    } else {
      map->Colors[i] = GifColorType{c.r, c.g, c.b};
    }
  }

  int error = 0;
  GifFileType* gif = EGifOpen(f, GifWrite, &error);
  if (!gif) GifFail(error);
  bool closed = false;
  struct Guard {
    GifFileType* g;
    bool& closed;
    ~Guard() {
      int e;
      if (!closed) EGifCloseFile(g, &e);
    }
  } guard{gif, closed};
  EGifSetGifVersion(gif, true);
  if (EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_ERROR) GifFail(gif->Error);
  if (transparent >= 0) {
    const GifByteType control[4] = {1, 0, 0, GifByteType(transparent)};
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_ERROR) GifFail(gif->Error);
  }
  if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR) GifFail(gif->Error);
  for (int y = 0; y < h; ++y)
    if (EGifPutLine(gif, indices.data() + std::size_t(y) * w, w) == GIF_ERROR) GifFail(gif->Error);
  closed = true;
  if (EGifCloseFile(gif, &error) == GIF_ERROR) GifFail(error);
}

// ---------------------------------------------------------------------------------------------
// TIFF through client procedures: from memory when reading, into a FILE* when writing.

struct TiffMemory {
  const std::uint8_t* data;
  toff_t size, pos;
};

tmsize_t TiffMemRead(thandle_t h, void* buf, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (size <= 0 || m->pos >= m->size) return 0;
  const toff_t n = std::min<toff_t>(toff_t(size), m->size - m->pos);
  std::memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return tmsize_t(n);
}
tmsize_t TiffMemWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t TiffMemSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  if (offset > ~toff_t(0) - base) return toff_t(-1);
  m->pos = base + offset;
  return m->pos;
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffMemSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }
int TiffMemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(h);
  *base = const_cast<std::uint8_t*>(m->data);
  *size = m->size;
  return 1;
}
void TiffUnmap(thandle_t, void*, toff_t) {}
int TiffNoMap(thandle_t, void**, toff_t*) { return 0; }

tmsize_t TiffFileRead(thandle_t h, void* buf, tmsize_t size) {
  return tmsize_t(std::fread(buf, 1, std::size_t(size), static_cast<std::FILE*>(h)));
}
tmsize_t TiffFileWrite(thandle_t h, void* buf, tmsize_t size) {
  return tmsize_t(std::fwrite(buf, 1, std::size_t(size), static_cast<std::FILE*>(h)));
}
toff_t TiffFileSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<std::FILE*>(h);
  if (fseeko(f, off_t(offset), whence) != 0) return toff_t(-1);
  return toff_t(ftello(f));
}
toff_t TiffFileSize(thandle_t h) {
  auto* f = static_cast<std::FILE*>(h);
  std::fflush(f);
  struct stat st;
  return fstat(fileno(f), &st) == 0 ? toff_t(st.st_size) : 0;
}

// libtiff's messages are not ours to print.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffOptions {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TiffOptions() {
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffQuiet, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(1) << 30);
  }
  ~TiffOptions() { TIFFOpenOptionsFree(opts); }
};

// libtiff's RGBA reader has no floating-point samples: grey or RGB of 32- or 64-bit floats in
// strips, 0 to 1, either planar configuration, are read here.
bool DecodeFloatTiff(TIFF* tif, TBitmap32& out) {
  std::uint16_t format = 0, bits = 0, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  const int colours = rgb ? 3 : 1;
  if (format != SAMPLEFORMAT_IEEEFP || (bits != 32 && bits != 64) || TIFFIsTiled(tif) || spp < colours ||
      spp > 8 || (!rgb && photometric != PHOTOMETRIC_MINISBLACK))
    return false;
  const bool alpha = spp > colours;
  const int w = out.Width(), h = out.Height();
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  const std::size_t perLine = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
  if (lineSize < tmsize_t(std::size_t(w) * perLine * bits / 8)) return false;
  std::vector<std::uint8_t> line(std::size_t(lineSize), 0);
  auto sampleAt = [&](std::size_t i) -> unsigned {
    double v;
    if (bits == 32) {
      float f;
      std::memcpy(&f, line.data() + i * 4, 4);
      v = f;
    } else {
      std::memcpy(&v, line.data() + i * 8, 8);
    }
    if (!(v > 0)) return 0;  // NaN too
    return v >= 1 ? 255u : unsigned(v * 255 + 0.5);
  };
  // Byte offsets in the bitmap's B, G, R, A for the samples grey/red, green, blue, alpha.
  const int planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  out.Clear(gr::clBlack32);
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < h; ++y) {
      if (TIFFReadScanline(tif, line.data(), std::uint32_t(y), std::uint16_t(plane)) < 0) return y > 0 || plane > 0;
      auto* o = reinterpret_cast<std::uint8_t*>(out.ScanLine(y));
      for (int x = 0; x < w; ++x, o += 4) {
        for (std::size_t k = 0; k < perLine; ++k) {
          const int sample = planes > 1 ? plane : int(k);
          const unsigned v = sampleAt(std::size_t(x) * perLine + k);
          if (sample < colours) {
            if (rgb) o[2 - sample] = std::uint8_t(v);
            else o[0] = o[1] = o[2] = std::uint8_t(v);
          } else if (sample == colours && alpha) {
            o[3] = std::uint8_t(v);
          }
        }
      }
    }
  }
  return true;
}

void DecodeTiff(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName) {
  TiffMemory mem{data, toff_t(size), 0};
  TiffOptions options;
  TIFF* tif = TIFFClientOpenExt(fileName.c_str(), "r", &mem, TiffMemRead, TiffMemWrite, TiffMemSeek, TiffClose,
                                TiffMemSize, TiffMemMap, TiffUnmap, options.opts);
  if (!tif) Fail("Unable to open file: " + fileName);
  struct Guard {
    TIFF* t;
    ~Guard() { TIFFClose(t); }
  } guard{tif};
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  // Fax and LZW codes can describe long blank runs in a few bits; not whole screens in a byte.
  if (!WithinBudget(w, h, size, 4096)) Fail("Unable to create TBitmap buffer");
  TBitmap32& out = bitmap;
  char message[1024];
  try {
    // Parts a damaged file cannot fill stay transparent black.
    if (!out.SetSize(int(w), int(h))) out.Clear(0);
  } catch (const std::bad_alloc&) {
    Fail("Unable to create TBitmap buffer");
  }
  // Damaged strips give a partial picture; only a picture that cannot be decoded at all fails.
  if (!TIFFRGBAImageOK(tif, message)) {
    if (!DecodeFloatTiff(tif, out)) Fail("Unable to create TBitmap buffer");
    bitmap.Changed();
    return;
  }
  if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<std::uint32_t*>(out.Bits()), ORIENTATION_TOPLEFT, 0))
    Fail("Unable to create TBitmap buffer");
  // libtiff gives R, G, B, A bytes with the colour multiplied by alpha; the bitmap keeps B, G,
  // R, A and colours that are not.
  TColor32* p = out.Bits();
  for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
    const TColor32 c = p[i];
    const unsigned a = c >> 24;
    if (a == 255 || a == 0) {
      p[i] = (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
    } else {
      auto un = [a](unsigned v) { return std::min(255u, (v * 255 + a / 2) / a); };
      p[i] = gr::Color32(un(c & 0xFF), un((c >> 8) & 0xFF), un((c >> 16) & 0xFF), a);
    }
  }
  bitmap.Changed();
}

void EncodeTiff(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // An empty picture has no strips to write (and no rows-per-strip to divide by).
  if (width <= 0 || height <= 0) Fail("Failed to write file: " + fileName);
  const int rowsPerStrip = TiffRowsPerStrip(width, height);
  TiffOptions options;
  TIFF* tif = TIFFClientOpenExt(fileName.c_str(), "w", f, TiffFileRead, TiffFileWrite, TiffFileSeek, TiffClose,
                                TiffFileSize, TiffNoMap, TiffUnmap, options.opts);
  if (!tif) Fail("Unable to create file: " + fileName);
  struct Guard {
    TIFF* t;
    ~Guard() { TIFFClose(t); }
  } guard{tif};
  const std::size_t rowBytes = std::size_t(width) * 3;
  std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
  auto writeStrip = [&](int index, int rows) {
    if (TIFFWriteEncodedStrip(tif, std::uint32_t(index), strip.data(), tmsize_t(rowBytes * rows)) < 0)
      Fail("Failed to write file: " + fileName);
  };
  std::uint8_t* o = strip.data();
  for (int r = 0; r < height; ++r) {
    if (r > 0 && r % rowsPerStrip == 0) {
      writeStrip(r / rowsPerStrip - 1, rowsPerStrip);
      o = strip.data();
    }
    const TColor32* s = bitmap.ScanLine(r);
    for (int x = 0; x < width; ++x, o += 3) {
      o[0] = std::uint8_t(s[x] >> 16);
      o[1] = std::uint8_t(s[x] >> 8);
      o[2] = std::uint8_t(s[x]);
    }
  }
  writeStrip((height - 1) / rowsPerStrip, (height - 1) % rowsPerStrip + 1);
  if (!TIFFFlush(tif)) Fail("Failed to write file: " + fileName);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string LowerFileExt(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  const std::size_t dot = fileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = fileName.substr(dot);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

TImageFileType ImageFileType(const std::string& fileName) {
  static const std::pair<const char*, TImageFileType> table[] = {
      {".qvp", TImageFileType::itProject}, {".bmp", TImageFileType::itBitmap}, {".png", TImageFileType::itPNG},
      {".gif", TImageFileType::itGIF},     {".jpeg", TImageFileType::itJPEG},  {".jpg", TImageFileType::itJPEG},
      {".tif", TImageFileType::itTIFF},    {".tiff", TImageFileType::itTIFF}};
  const std::string ext = LowerFileExt(fileName);
  for (const auto& [e, t] : table)
    if (ext == e) return t;
  return IsContainerFile(fileName) ? TImageFileType::itContainer : TImageFileType::itUnknown;
}

std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) Fail("Unable to open file: " + fileName);
  const std::streamoff size = in.tellg();
  if (size < 0) Fail("Unable to open file: " + fileName);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) Fail("Unable to open file: " + fileName);
  return data;
}

void MakeColorTransparent(TBitmap32& bitmap, std::uint32_t color) {
  const TColor32 key = gr::WinColorToColor32(color) & 0x00FFFFFFu;
  TColor32* p = bitmap.Bits();
  const std::size_t n = std::size_t(bitmap.Width()) * bitmap.Height();
  for (std::size_t i = 0; i < n; ++i)
    if ((p[i] & 0x00FFFFFFu) == key) p[i] = key;
  bitmap.Changed();
}

void LoadImageFromMemory(TBitmap32& bitmap, TImageFileType type, const std::uint8_t* data, std::size_t size,
                         const std::string& fileName) {
  switch (type) {
    case TImageFileType::itBitmap:
      DecodeBmp(bitmap, data, size);
      return;
    case TImageFileType::itPNG:
      DecodePng(bitmap, data, size);
      return;
    case TImageFileType::itGIF:
      DecodeGif(bitmap, data, size);
      return;
    case TImageFileType::itJPEG:
      DecodeJpeg(bitmap, data, size);
      return;
    case TImageFileType::itTIFF:
      DecodeTiff(bitmap, data, size, fileName);
      return;
    default:
      Fail("Invalig graphic format");
  }
}

void SaveImageToFile(const TBitmap32& bitmap, TImageFileType type, std::FILE* file, const std::string& fileName) {
  switch (type) {
    case TImageFileType::itBitmap:
      EncodeBmp(bitmap, file, fileName);
      return;
    case TImageFileType::itPNG:
      EncodePng(bitmap, file);
      return;
    case TImageFileType::itGIF:
      EncodeGif(bitmap, file, fileName);
      return;
    case TImageFileType::itJPEG:
      EncodeJpeg(bitmap, file);
      return;
    case TImageFileType::itTIFF:
      EncodeTiff(bitmap, file, fileName);
      return;
    default:
      Fail("Unsupported image format");
  }
}

void LoadFromImageFile(TBitmap32& bitmap, const std::string& fileName, const TBitmap32* fallback) {
  const TImageFileType type = ImageFileType(fileName);
  switch (type) {
    case TImageFileType::itProject:
    case TImageFileType::itUnknown:
      if (!fallback) Fail("Unknown file type");
      bitmap.Assign(*fallback);
      return;
    case TImageFileType::itContainer:
      LoadContainerGraphic(bitmap, fileName);
      return;
    default: {
      const std::vector<std::uint8_t> data = ReadFileBytes(fileName);
      LoadImageFromMemory(bitmap, type, data.data(), data.size(), fileName);
    }
  }
}

int TiffRowsPerStrip(int width, int height) {
  const long long rows = width > 0 ? 262144LL / (3LL * width) : 1;
  return int(std::max(1LL, std::min<long long>(rows, height)));
}

TBitmap32 LoadTiffFile(const std::string& fileName) {
  const std::vector<std::uint8_t> data = ReadFileBytes(fileName);
  TBitmap32 bitmap;
  DecodeTiff(bitmap, data.data(), data.size(), fileName);
  return bitmap;
}

void SaveToTiffFile(const TBitmap32& bitmap, const std::string& fileName) {
  WriteFileAtomically(fileName, [&](std::FILE* f) { EncodeTiff(bitmap, f, fileName); });
}

std::unique_ptr<TBitmap32> CreateFromImageFile(const std::string& fileName, const TBitmap32* fallback) {
  auto bitmap = std::make_unique<TBitmap32>();
  LoadFromImageFile(*bitmap, fileName, fallback);
  return bitmap;
}

void SaveToImageFile(const TBitmap32& bitmap, const std::string& fileName) {
  const TImageFileType type = ImageFileType(fileName);
  switch (type) {
    case TImageFileType::itProject:
    case TImageFileType::itContainer:
    case TImageFileType::itUnknown:
      return;
    default:
      WriteFileAtomically(fileName, [&](std::FILE* f) { SaveImageToFile(bitmap, type, f, fileName); });
  }
}

}  // namespace storage
