// PNG through libpng. libpng reports errors by longjmp: the functions that call it keep every
// object with a destructor outside their own frame (in the state record) and test the setjmp
// first.
#include "storage/codecs/Codec.h"

#include "storage/SafeFile.h"

#include "gr/ThreadPool.h"

#include <libdeflate.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

// On filtered photos libdeflate's level 7 comes within about 2 % of zlib's level 9 at about
// eight times its speed; its levels 8 and 9 gain one more percent at two and three times the
// time.
constexpr int kPngLevel = 7;

// libpng's structures for one read or write, freed with the state.
struct PngState {
  PngState() = default;
  PngState(const PngState&) = delete;
  PngState& operator=(const PngState&) = delete;
  ~PngState() {
    if (writing) png_destroy_write_struct(&png, info ? &info : nullptr);
    else png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  png_structp png = nullptr;
  png_infop info = nullptr;
  bool writing = false;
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

void PngReadFile(png_structp png, png_bytep out, png_size_t length) {
  auto* st = static_cast<PngState*>(png_get_io_ptr(png));
  if (ReadUpTo(st->file, out, length) != length) png_error(png, "Read Error");
}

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
    bitmap.SetSizeUninitialised(int(w), int(h));  // every pixel is written below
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
  bitmap.SetSizeUninitialised(int(w), int(h));  // the seven passes cover every pixel
  st.rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) st.rows[y] = reinterpret_cast<png_bytep>(bitmap.ScanLine(int(y)));
  png_read_image(png, st.rows.data());
  return true;
}

// libpng writes the signature and IHDR (and checks the size); the image data is ours.
bool PngWriteHeader(PngState& st, const TBitmap32& bitmap) {
  png_structp png = st.png;
  png_infop info = st.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &st, PngWriteData, PngFlush);
  png_set_IHDR(png, info, png_uint_32(bitmap.Width()), png_uint_32(bitmap.Height()), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

// Reads the chunks before the image data; the size is then in the IHDR.
bool PngReadInfo(PngState& st, png_uint_32& w, png_uint_32& h) {
  png_structp png = st.png;
  png_infop info = st.info;
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &st, PngReadFile);
  png_set_chunk_malloc_max(png, st.size + 65536);
  png_read_info(png, info);
  png_get_IHDR(png, info, &w, &h, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

// ---- image data: every row filtered as libpng chooses at level 9, deflated in pieces on the
// thread pool, the pieces joined into one zlib stream ----

inline unsigned Magnitude(std::uint8_t v) { return v < 128 ? v : 256u - v; }

inline std::uint8_t PaethPredict(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return std::uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// One row as R, G, B, A bytes from the bitmap's B, G, R, A.
void RgbaRow(const TColor32* s, int w, std::uint8_t* o) {
  for (int x = 0; x < w; ++x, o += 4) {
    const TColor32 c = s[x];
    o[0] = std::uint8_t(c >> 16);
    o[1] = std::uint8_t(c >> 8);
    o[2] = std::uint8_t(c);
    o[3] = std::uint8_t(c >> 24);
  }
}

// Writes filter byte and filtered row to out: of None, Sub, Up, Average and Paeth the one with
// the smallest sum of magnitudes (the first on a tie), as libpng's heuristic picks. up is the
// previous row (zeros above the first); trial holds four rows of scratch.
void FilterRow(const std::uint8_t* row, const std::uint8_t* up, std::size_t n, std::uint8_t* trial, std::uint8_t* out) {
  std::uint8_t* sub = trial;
  std::uint8_t* upf = trial + n;
  std::uint8_t* avg = trial + 2 * n;
  std::uint8_t* pae = trial + 3 * n;
  unsigned long sums[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 4 && i < n; ++i) {
    sub[i] = row[i];
    upf[i] = std::uint8_t(row[i] - up[i]);
    avg[i] = std::uint8_t(row[i] - (up[i] >> 1));
    pae[i] = std::uint8_t(row[i] - up[i]);
  }
  for (std::size_t i = 4; i < n; ++i) {
    sub[i] = std::uint8_t(row[i] - row[i - 4]);
    upf[i] = std::uint8_t(row[i] - up[i]);
    avg[i] = std::uint8_t(row[i] - ((unsigned(row[i - 4]) + up[i]) >> 1));
  }
  for (std::size_t i = 4; i < n; ++i) pae[i] = std::uint8_t(row[i] - PaethPredict(row[i - 4], up[i], up[i - 4]));
  for (std::size_t i = 0; i < n; ++i) {
    sums[0] += Magnitude(row[i]);
    sums[1] += Magnitude(sub[i]);
    sums[2] += Magnitude(upf[i]);
    sums[3] += Magnitude(avg[i]);
    sums[4] += Magnitude(pae[i]);
  }
  int best = 0;
  for (int k = 1; k < 5; ++k)
    if (sums[k] < sums[best]) best = k;
  out[0] = std::uint8_t(best);
  std::memcpy(out + 1, best == 0 ? row : trial + std::size_t(best - 1) * n, n);
}

// The bit where the last block of a raw deflate stream begins, found by inflating it block by
// block (as zlib's gzjoin does); false when the stream does not decode.
bool LastBlockBit(const std::uint8_t* data, std::size_t size, std::uint64_t& lastHeader, std::uint64_t& endBit) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  std::uint8_t sink[16384];
  z.next_in = const_cast<std::uint8_t*>(data);
  z.avail_in = uInt(size);
  lastHeader = endBit = 0;
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    r = inflate(&z, Z_BLOCK);
    // Stopped after a block: the next header, or after the last block its padding, starts here
    // (the stream's end drops the padding bits).
    if (r == Z_OK && (z.data_type & 128)) {
      const std::uint64_t bit = std::uint64_t(z.total_in) * 8 - unsigned(z.data_type & 7);
      if (z.data_type & 64) endBit = bit;
      else lastHeader = bit;
    }
  }
  const bool ok = r == Z_STREAM_END && z.total_in == size && endBit > lastHeader;
  inflateEnd(&z);
  return ok;
}

struct PngPiece {
  std::vector<std::uint8_t> filtered, packed;
  std::uint32_t adler = 1;
};

// Rows [y0, y1) filtered and deflated into piece.packed. A piece that is not the last one loses
// its final-block mark and ends on a byte boundary with an empty stored block, as a sync flush
// leaves it, so the next piece can follow.
void PackPiece(const TBitmap32& bitmap, int y0, int y1, bool last, libdeflate_compressor* compressor, PngPiece& piece) {
  const int w = bitmap.Width();
  const std::size_t n = std::size_t(w) * 4;
  std::vector<std::uint8_t> rows(2 * n), trial(4 * n);
  std::uint8_t* cur = rows.data();
  std::uint8_t* up = rows.data() + n;
  if (y0 > 0) RgbaRow(bitmap.ScanLine(y0 - 1), w, up);
  else std::memset(up, 0, n);
  piece.filtered.resize(std::size_t(y1 - y0) * (n + 1));
  for (int y = y0; y < y1; ++y) {
    RgbaRow(bitmap.ScanLine(y), w, cur);
    FilterRow(cur, up, n, trial.data(), piece.filtered.data() + std::size_t(y - y0) * (n + 1));
    std::swap(cur, up);
  }
  piece.adler = std::uint32_t(libdeflate_adler32(1, piece.filtered.data(), piece.filtered.size()));
  piece.packed.resize(libdeflate_deflate_compress_bound(compressor, piece.filtered.size()) + 6);
  std::size_t size =
      libdeflate_deflate_compress(compressor, piece.filtered.data(), piece.filtered.size(), piece.packed.data(),
                                  piece.packed.size() - 6);
  if (size == 0) throw std::bad_alloc();
  if (!last) {
    std::uint64_t header = 0, end = 0;
    if (!LastBlockBit(piece.packed.data(), size, header, end)) Fail("PNG error");
    std::uint8_t* p = piece.packed.data();
    p[header / 8] &= std::uint8_t(~(1u << (header % 8)));
    // An empty stored block: three zero header bits from the end, then LEN 0 and NLEN 0xFFFF
    // at the next byte.
    if (end % 8) p[end / 8] &= std::uint8_t((1u << (end % 8)) - 1);
    const std::uint64_t afterHeader = end + 3;
    size = std::size_t((afterHeader + 7) / 8);
    const std::uint8_t stored[4] = {0, 0, 0xFF, 0xFF};
    if (size > std::size_t((end + 7) / 8)) p[size - 1] = 0;
    std::memcpy(p + size, stored, 4);
    size += 4;
  }
  piece.packed.resize(size);
  std::vector<std::uint8_t>().swap(piece.filtered);
}

void PutBe32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

void PutChunk(std::FILE* f, const char* type, const std::uint8_t* a, std::size_t na, const std::uint8_t* b,
              std::size_t nb, const std::string& fileName) {
  std::uint8_t head[8], tail[4];
  PutBe32(head, std::uint32_t(na + nb));
  std::memcpy(head + 4, type, 4);
  std::uint32_t crc = std::uint32_t(crc32(0, head + 4, 4));
  // crc32_z restarts on a null buffer.
  if (na) crc = std::uint32_t(crc32_z(crc, a, na));
  if (nb) crc = std::uint32_t(crc32_z(crc, b, nb));
  PutBe32(tail, crc);
  auto put = [&](const void* data, std::size_t n) {
    if (n && std::fwrite(data, 1, n, f) != n) Fail("Failed to write file: " + fileName);
  };
  put(head, 8);
  put(a, na);
  put(b, nb);
  put(tail, 4);
}

// The PNG's image data and end, one IDAT chunk a piece. Each thread takes the next piece, packs
// it and writes it when the pieces before it are written, so no more pieces wait in memory than
// there are threads.
void WritePngData(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  const int w = bitmap.Width(), h = bitmap.Height();
  const std::size_t rowBytes = std::size_t(w) * 4 + 1;
  // Pieces of about 256 KiB: little memory in flight, and a piece's lost history costs well
  // under one percent of the size.
  const int pieceRows = int(std::clamp<std::size_t>((std::size_t(1) << 18) / rowBytes, 1, std::size_t(h)));
  const int pieces = (h + pieceRows - 1) / pieceRows;
  // A worker holds a compressor and a piece before and after deflating, about 1.2 MB: on a large
  // picture no more of them than keeps that within a sixteenth of its bytes, and never fewer
  // than four. The file does not depend on their number.
  constexpr std::size_t kWorkerBytes = 1200 * 1024;
  const int byMemory = int(std::max<std::size_t>(4, std::size_t(h) * rowBytes / 16 / kWorkerBytes));
  const int threads = std::max(1, std::min({gr::ThreadCount(), pieces, byMemory}));
  std::atomic<int> next{0};
  std::mutex m;
  std::condition_variable turn;
  int written = 0;  // guarded by m
  bool failed = false;
  std::uint32_t adler = 1;
  gr::ParallelFor(threads, [&](int b, int e) {
    for (int worker = b; worker < e; ++worker) {
      libdeflate_compressor* compressor = libdeflate_alloc_compressor(kPngLevel);
      if (!compressor) throw std::bad_alloc();
      struct Free {
        libdeflate_compressor* c;
        ~Free() { libdeflate_free_compressor(c); }
      } freeCompressor{compressor};
      PngPiece piece;
      for (int p; (p = next.fetch_add(1)) < pieces;) {
        const int y0 = p * pieceRows, y1 = std::min(h, y0 + pieceRows);
        try {
          PackPiece(bitmap, y0, y1, p == pieces - 1, compressor, piece);
          std::unique_lock<std::mutex> lock(m);
          turn.wait(lock, [&] { return failed || written == p; });
          if (failed) return;
          adler = std::uint32_t(adler32_combine(adler, piece.adler, z_off_t(std::size_t(y1 - y0) * rowBytes)));
          static const std::uint8_t zlibHeader[2] = {0x78, 0xDA};
          std::uint8_t trailer[4];
          PutBe32(trailer, adler);
          const bool closing = p == pieces - 1;
          PutChunk(f, "IDAT", p == 0 ? zlibHeader : nullptr, p == 0 ? 2 : 0, piece.packed.data(),
                   piece.packed.size(), fileName);
          if (closing) PutChunk(f, "IDAT", trailer, 4, nullptr, 0, fileName);
          StartWritingOut(f);
          ++written;
          turn.notify_all();
        } catch (...) {
          // The threads waiting for this piece would wait for ever.
          {
            std::lock_guard<std::mutex> lock(m);
            failed = true;
          }
          turn.notify_all();
          throw;
        }
      }
    }
  }, 1);
  static const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  if (std::fwrite(iend, 1, 12, f) != 12) Fail("Failed to write file: " + fileName);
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
  if (!st.info) throw std::bad_alloc();
  if (!PngDecode(st, bitmap)) Fail(st.error);
  bitmap.Changed();
}

TImageHeader ReadPngHeader(std::FILE* file, std::uint64_t size, const std::string&) {
  std::uint8_t start[33];
  const std::size_t have = ReadUpTo(file, start, sizeof start);
  if (have < 8 || png_sig_cmp(start, 0, 8) != 0) Fail("Invalid PNG signature");
  CheckHeaderSize(start, have);
  if (std::fseek(file, 0, SEEK_SET) != 0) Fail("Read Error");
  PngState st;
  st.file = file;
  st.size = std::size_t(size);
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, PngOnError, PngOnWarning);
  if (!st.png) throw std::bad_alloc();
  st.info = png_create_info_struct(st.png);
  if (!st.info) throw std::bad_alloc();
  png_uint_32 w = 0, h = 0;
  if (!PngReadInfo(st, w, h)) Fail(st.error);
  TImageHeader header;
  header.width = int(w);
  header.height = int(h);
  return header;
}

void EncodePng(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  PngState st;
  st.file = f;
  st.writing = true;
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, PngOnError, PngOnWarning);
  if (!st.png) throw std::bad_alloc();
  st.info = png_create_info_struct(st.png);
  if (!st.info) throw std::bad_alloc();
  if (!PngWriteHeader(st, bitmap)) Fail(st.error);
  WritePngData(bitmap, f, fileName);
}

}  // namespace storage::codecs
