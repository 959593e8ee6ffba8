// TIFF through libtiff's client procedures: from memory when reading, into a FILE* when writing.
#include "storage/codecs/Codec.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace storage::codecs {

using gr::TBitmap32;
using gr::TColor32;

namespace {

// Decodes TIFF data into a 32-bit bitmap, reads just the picture's size from an open file, and
// writes a bitmap as an LZW-compressed RGB TIFF. Each entry point opens a libtiff handle over one
// of two callback sets, a memory block with a cursor or a FILE*, and the handle closes itself on
// return or exception. Decoding checks the size, sizes the bitmap, then lets libtiff's RGBA reader
// fill it, with a separate scanline reader for floating-point samples that libtiff refuses.
// Encoding gathers rows into strips and flushes at the end so that failures can still be reported.
struct TiffMemory {
  const std::uint8_t* data;
  toff_t size, pos;
};

tmsize_t TiffMemRead(thandle_t h, void* buf, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (size <= 0 || m->pos >= m->size) return 0;
  // Clips the request to the bytes left, so a read that crosses the end is short: with size 100
  // and pos 90, a request for 20 copies 10.
  const toff_t n = std::min<toff_t>(toff_t(size), m->size - m->pos);
  std::memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return tmsize_t(n);
}

tmsize_t TiffMemWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t TiffMemSeek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  toff_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->size : 0;
  // Refuses a sum that would wrap around toff_t. A position beyond the end is accepted, and reads
  // from there return 0.
  if (offset > ~toff_t(0) - base) return toff_t(-1);
  m->pos = base + offset;
  return m->pos;
}

// Closing the TIFF leaves the source alone: the memory or the FILE* still belongs to the caller.
int TiffClose(thandle_t) { return 0; }

toff_t TiffMemSize(thandle_t h) { return static_cast<TiffMemory*>(h)->size; }

// Returning 1 lets libtiff read straight from the caller's buffer without copying, so the data
// must outlive the handle.
int TiffMemMap(thandle_t h, void** base, toff_t* size) {
  auto* m = static_cast<TiffMemory*>(h);
  *base = const_cast<std::uint8_t*>(m->data);
  *size = m->size;
  return 1;
}

void TiffUnmap(thandle_t, void*, toff_t) {}

// Returning 0 tells libtiff that there is no mapping, so it uses the read and seek callbacks
// instead.
int TiffNoMap(thandle_t, void**, toff_t*) { return 0; }

tmsize_t TiffFileRead(thandle_t h, void* buf, tmsize_t size) {
  return tmsize_t(std::fread(buf, 1, std::size_t(size), static_cast<std::FILE*>(h)));
}

tmsize_t TiffFileWrite(thandle_t h, void* buf, tmsize_t size) {
  return tmsize_t(std::fwrite(buf, 1, std::size_t(size), static_cast<std::FILE*>(h)));
}

toff_t TiffFileSeek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<std::FILE*>(h);
  // fseeko reports only success or failure, while libtiff expects the new offset, hence the ftello
  // afterwards.
  if (fseeko(f, off_t(offset), whence) != 0) return toff_t(-1);
  return toff_t(ftello(f));
}

toff_t TiffFileSize(thandle_t h) {
  auto* f = static_cast<std::FILE*>(h);
  // Bytes still in the stream's buffer are not in the size that fstat reports, so they are flushed
  // first.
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
    // Caps any single allocation by libtiff at 1 GiB, so sizes claimed by a damaged file cannot
    // demand more at once.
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
  // This tag has no default in libtiff, so a file without it is turned down.
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  const int colours = rgb ? 3 : 1;
  if (format != SAMPLEFORMAT_IEEEFP || (bits != 32 && bits != 64) || TIFFIsTiled(tif) || spp < colours ||
      spp > 8 || (!rgb && photometric != PHOTOMETRIC_MINISBLACK))
    return false;
  const bool alpha = spp > colours;
  const int w = out.Width(), h = out.Height();
  const tmsize_t lineSize = TIFFScanlineSize(tif);
  // Samples per pixel within one scanline: separate planes hold one sample per pixel in each line,
  // contiguous data holds all of them.
  const std::size_t perLine = planar == PLANARCONFIG_SEPARATE ? 1 : spp;
  // sampleAt does no bounds check and relies on this one. For example, 100 contiguous RGB pixels
  // of 32 bits need 100 * 3 * 32 / 8 = 1200 bytes.
  if (lineSize < tmsize_t(std::size_t(w) * perLine * bits / 8)) return false;
  std::vector<std::uint8_t> line(std::size_t(lineSize), 0);
  // Converts sample i of the line to 0..255 with rounding and clamping: 0.5 gives 127.5 + 0.5 =
  // 128. memcpy avoids unaligned access to the byte buffer.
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
  // Pixels of a picture without an alpha sample keep the alpha of this fill, as do rows that are
  // never read.
  out.Clear(gr::clBlack32);
  for (int plane = 0; plane < planes; ++plane) {
    for (int y = 0; y < h; ++y) {
      // Failing on the very first line means that nothing was decoded; any later failure keeps the
      // rows and planes read so far and counts as success.
      if (TIFFReadScanline(tif, line.data(), std::uint32_t(y), std::uint16_t(plane)) < 0) return y > 0 || plane > 0;
      auto* o = reinterpret_cast<std::uint8_t*>(out.ScanLine(y));
      for (int x = 0; x < w; ++x, o += 4) {
        for (std::size_t k = 0; k < perLine; ++k) {
          const int sample = planes > 1 ? plane : int(k);
          const unsigned v = sampleAt(std::size_t(x) * perLine + k);
          if (sample < colours) {
            // Mirrors the index, as the bitmap stores blue first: red (0) goes to byte 2, blue (2)
            // to byte 0. Samples after the alpha are ignored.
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

// An open TIFF, closed when it goes.
struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// The picture's width and height, within the size every reader accepts.
std::pair<std::uint32_t, std::uint32_t> TiffSize(TIFF* tif) {
  // A missing tag leaves its zero here, so CheckPictureSize sees that too.
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  CheckPictureSize(w, h);
  return {w, h};
}

}  // namespace

void DecodeTiff(TBitmap32& bitmap, const std::uint8_t* data, std::size_t size, const std::string& fileName) {
  // Declared before the handle, so it is destroyed after it: libtiff keeps a pointer to this
  // cursor until the close.
  TiffMemory mem{data, toff_t(size), 0};
  TiffOptions options;
  const TiffHandle handle(TIFFClientOpenExt(fileName.c_str(), "r", &mem, TiffMemRead, TiffMemWrite, TiffMemSeek,
                                            TiffClose, TiffMemSize, TiffMemMap, TiffUnmap, options.opts));
  TIFF* tif = handle.get();
  if (!tif) Fail("Unable to open file: " + fileName);
  const auto [w, h] = TiffSize(tif);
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
  // Writes directly into the bitmap's pixels, top row first. The final 0 tells libtiff to carry on
  // after a read error instead of stopping.
  if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<std::uint32_t*>(out.Bits()), ORIENTATION_TOPLEFT, 0))
    Fail("Unable to create TBitmap buffer");
  // libtiff gives R, G, B, A bytes with the colour multiplied by alpha; the bitmap keeps B, G,
  // R, A and colours that are not.
  TColor32* p = out.Bits();
  for (std::size_t i = 0, n = std::size_t(w) * h; i < n; ++i) {
    const TColor32 c = p[i];
    const unsigned a = c >> 24;
    // Full alpha leaves colours unchanged and zero alpha would divide by zero, so these pixels
    // only swap red and blue: 0xFF112233 becomes 0xFF332211.
    if (a == 255 || a == 0) {
      p[i] = (c & 0xFF00FF00u) | ((c & 0xFF) << 16) | ((c >> 16) & 0xFF);
    } else {
      // Undoes the multiplication with rounding: v = 64 at a = 128 gives (16320 + 64) / 128 = 128.
      // The min holds colours larger than their alpha at 255.
      auto un = [a](unsigned v) { return std::min(255u, (v * 255 + a / 2) / a); };
      p[i] = gr::Color32(un(c & 0xFF), un((c >> 8) & 0xFF), un((c >> 16) & 0xFF), a);
    }
  }
  bitmap.Changed();
}

// Opening parses only the directory, so the size is known without decoding pixels. The stream's
// position moves.
TImageHeader ReadTiffHeader(std::FILE* file, std::uint64_t, const std::string& fileName) {
  TiffOptions options;
  const TiffHandle handle(TIFFClientOpenExt(fileName.c_str(), "r", file, TiffFileRead, TiffFileWrite, TiffFileSeek,
                                            TiffClose, TiffFileSize, TiffNoMap, TiffUnmap, options.opts));
  TIFF* tif = handle.get();
  if (!tif) Fail("Unable to open file: " + fileName);
  const auto [w, h] = TiffSize(tif);
  TImageHeader header;
  header.width = int(w);
  header.height = int(h);
  return header;
}

void EncodeTiff(const TBitmap32& bitmap, std::FILE* f, const std::string& fileName) {
  const int width = bitmap.Width(), height = bitmap.Height();
  // An empty picture has no strips to write (and no rows-per-strip to divide by).
  if (width <= 0 || height <= 0) Fail("Failed to write file: " + fileName);
  const int rowsPerStrip = TiffRowsPerStrip(width, height);
  TiffOptions options;
  const TiffHandle handle(TIFFClientOpenExt(fileName.c_str(), "w", f, TiffFileRead, TiffFileWrite, TiffFileSeek,
                                            TiffClose, TiffFileSize, TiffNoMap, TiffUnmap, options.opts));
  TIFF* tif = handle.get();
  if (!tif) Fail("Unable to create file: " + fileName);
  const std::size_t rowBytes = std::size_t(width) * 3;
  std::vector<std::uint8_t> strip(rowBytes * rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Must follow the compression tag, because libtiff knows the predictor tag only once the LZW
  // codec is selected.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
  auto writeStrip = [&](int index, int rows) {
    if (TIFFWriteEncodedStrip(tif, std::uint32_t(index), strip.data(), tmsize_t(rowBytes * rows)) < 0)
      Fail("Failed to write file: " + fileName);
  };
  std::uint8_t* o = strip.data();
  for (int r = 0; r < height; ++r) {
    // A full strip is written when the first row of the next one comes up, then the buffer is
    // reused. At 87 rows per strip, row 87 writes strip 0 and row 174 writes strip 1.
    if (r > 0 && r % rowsPerStrip == 0) {
      writeStrip(r / rowsPerStrip - 1, rowsPerStrip);
      o = strip.data();
    }
    const TColor32* s = bitmap.ScanLine(r);
    for (int x = 0; x < width; ++x, o += 3) {
      // Takes red, green and blue out of the ARGB value; alpha is not stored.
      o[0] = std::uint8_t(s[x] >> 16);
      o[1] = std::uint8_t(s[x] >> 8);
      o[2] = std::uint8_t(s[x]);
    }
  }
  // The loop never writes the last strip, full or partial. With 200 rows and 87 per strip, this is
  // strip 199 / 87 = 2 with 199 % 87 + 1 = 26 rows.
  writeStrip((height - 1) / rowsPerStrip, (height - 1) % rowsPerStrip + 1);
  // TIFFClose returns nothing, so pending data and the directory are written here, where failure
  // can be seen.
  if (!TIFFFlush(tif)) Fail("Failed to write file: " + fileName);
}

}  // namespace storage::codecs

namespace storage {

// Fits as many 3-byte-pixel rows as possible into 262144 bytes: width 1000 gives 87. The result is
// at most the height but never below 1, even for rows wider than 87381 pixels, which exceed that
// size.
int TiffRowsPerStrip(int width, int height) {
  const long long rows = width > 0 ? 262144LL / (3LL * width) : 1;
  return int(std::max(1LL, std::min<long long>(rows, height)));
}

}  // namespace storage
