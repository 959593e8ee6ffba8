// Picture files: our readers and writers beside the bare codec call doing the same work on a
// 4000 x 3000 photo, in one run. Ours adds the conversion to and from TBitmap32 (B, G, R, A),
// alpha handling and the checks on damaged input; "bare" hands the codec the byte order it
// likes best (RGB or RGBA) and decodes into a plain buffer. Both encode into the same temporary
// file and decode from the same bytes in memory.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "storage/_GR32.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// A fixture photo stretched to 4000 x 3000 (linear), so the codecs see photographic detail.
const gr::TBitmap32& Photo() {
  // Built on the first call and kept, so the stretch and the noise are paid for once.
  static const gr::TBitmap32 photo = [] {
    gr::TBitmap32 src;
    storage::LoadFromImageFile(src, std::string(MW_FIXTURES_DIR) + "/coffee.png");
    src.SetResamplerClassName(gr::kLinearResampler);
    gr::TBitmap32 big(kW, kH);
    src.DrawTo(big, big.BoundsRect());
    // Sensor-like noise of a few levels: a stretched picture alone is far smoother than a photo
    // and sends zlib's level 9 down its slowest path.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0, n = std::size_t(kW) * kH; i < n; ++i) {
      gr::TColor32& c = big.Bits()[i];
      unsigned ch[3] = {gr::RedComponent(c), gr::GreenComponent(c), gr::BlueComponent(c)};
      for (unsigned& v : ch) {
        // A linear congruential step; the unsigned product wraps modulo 2^32 by definition. The
        // fixed start value gives the same noise, and so comparable file sizes, in every run.
        seed = seed * 1664525u + 1013904223u;
        // The top three bits give 0 to 7, so the shift is -4 to +3. The clamp holds the ends: 2 -
        // 4 becomes 0 and 254 + 3 becomes 255. The high bits are used because the low bits of such
        // a generator repeat after short periods.
        v = unsigned(std::clamp(int(v) + int(seed >> 29) - 4, 0, 255));
      }
      c = gr::Color32(ch[0], ch[1], ch[2]);
    }
    return big;
  }();
  return photo;
}

// The photo's bytes as R, G, B (and R, G, B, A) for the bare codec calls.
const std::vector<std::uint8_t>& Packed(int channels) {
  // One cache per layout, filled on first use and not resized again, so the returned reference
  // stays valid. Any count other than 3 selects the four-byte cache; the callers pass 3 or 4.
  static std::vector<std::uint8_t> rgb, rgba;
  std::vector<std::uint8_t>& v = channels == 3 ? rgb : rgba;
  if (v.empty()) {
    const gr::TBitmap32& p = Photo();
    v.resize(std::size_t(kW) * kH * channels);
    for (std::size_t i = 0, n = std::size_t(kW) * kH; i < n; ++i) {
      const gr::TColor32 c = p.Bits()[i];
      std::uint8_t* o = v.data() + i * channels;
      // The shifts take the channels from the pixel's value, independent of byte order in memory:
      // 0xFF102030 gives 10, 20, 30 and then FF as alpha.
      o[0] = std::uint8_t(c >> 16), o[1] = std::uint8_t(c >> 8), o[2] = std::uint8_t(c);
      if (channels == 4) o[3] = std::uint8_t(c >> 24);
    }
  }
  return v;
}

// One temporary file serves every encoder and is emptied on each call, so a caller must be done
// with the earlier contents before asking again.
std::FILE* Scratch() {
  static std::FILE* f = std::tmpfile();
  // The rewind comes first because it also writes out what the stream still buffers. After the
  // truncation, those leftover bytes would land in the emptied file.
  std::rewind(f);
  if (ftruncate(fileno(f), 0) != 0) throw std::runtime_error("scratch truncate");
  return f;
}

// Writes the photo once per type with our own writer and keeps the bytes, so our reader and the
// bare codec decode identical input. The type's value is the index, so it has to stay below 8.
const std::vector<std::uint8_t>& Encoded(storage::TImageFileType type) {
  static std::vector<std::uint8_t> files[8];
  auto& v = files[int(type)];
  if (v.empty()) {
    std::FILE* f = Scratch();
    storage::SaveImageToFile(Photo(), type, f);
    std::fflush(f);
    std::fseek(f, 0, SEEK_END);
    // The position at the end of the file is its size; the stream then goes back to the start to
    // read everything into memory.
    const long size = std::ftell(f);
    v.resize(std::size_t(size));
    std::rewind(f);
    if (std::fread(v.data(), 1, v.size(), f) != v.size()) throw std::runtime_error("scratch read");
  }
  return v;
}

// The callers pass the size as four bytes per pixel, 48,000,000 bytes, even where the codec works
// on three channels. The rates therefore compare pixel for pixel and do not describe the
// compressed size.
void Report(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// ---- ours

void BM_Ours_Decode(benchmark::State& state, storage::TImageFileType type) {
  // Fetched before the loop, so the encoding that may happen here is not timed.
  const auto& file = Encoded(type);
  for (auto _ : state) {
    // A new bitmap per pass, so the reader's allocation counts, as it does in the bare decoders.
    gr::TBitmap32 b;
    storage::LoadImageFromMemory(b, type, file.data(), file.size());
    benchmark::DoNotOptimize(b.Bits());
  }
  Report(state, std::size_t(kW) * kH * 4);
}

void BM_Ours_Encode(benchmark::State& state, storage::TImageFileType type) {
  const gr::TBitmap32& p = Photo();
  // Emptying the scratch file falls inside the timing, here as in the bare encoders.
  for (auto _ : state) storage::SaveImageToFile(p, type, Scratch());
  Report(state, std::size_t(kW) * kH * 4);
}

// ---- bare libjpeg-turbo

// channels 3: R, G, B as the codec likes it; 4: straight into B, G, R, A as ours does.
void BM_Bare_JpegDecode(benchmark::State& state) {
  const auto& file = Encoded(storage::TImageFileType::itJPEG);
  const int channels = int(state.range(0));
  for (auto _ : state) {
    // A new picture each time, as a reader must make one (left uninitialised: the cheapest).
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[std::size_t(kW) * kH * channels]);
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    // The error handler has to be in place before the decompressor is created, since creation can
    // already report errors. The standard handler ends the process on a fatal one.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, file.data(), file.size());
    jpeg_read_header(&c, TRUE);
    // The output layout can be chosen only between reading the header, which sets a default, and
    // starting the decompression, which fixes it.
    c.out_color_space = channels == 3 ? JCS_RGB : JCS_EXT_BGRA;
    jpeg_start_decompress(&c);
    while (c.output_scanline < c.output_height) {
      // The library advances output_scanline itself, so the row's address follows from it and
      // needs no counter of its own.
      JSAMPROW row = out.get() + std::size_t(c.output_scanline) * kW * channels;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(out.get());
  }
  Report(state, std::size_t(kW) * kH * 4);
}

void BM_Bare_JpegEncode(benchmark::State& state) {
  const auto& rgb = Packed(3);
  for (auto _ : state) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, Scratch());
    // Size and colour space come before jpeg_set_defaults, which picks its settings from the input
    // colour space; the quality is applied on top of those defaults.
    c.image_width = kW, c.image_height = kH, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      // The interface takes non-const rows although the compressor just reads them, so the shared
      // packed photo stays unchanged.
      JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t(c.next_scanline) * kW * 3);
      jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing writes the remaining data and the end marker to the file; destroying then frees
    // the compressor's memory.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
  }
  Report(state, std::size_t(kW) * kH * 4);
}

// ---- bare libpng

struct MemReader {
  const std::uint8_t* p;
  std::size_t left;
};

void BM_Bare_PngDecode(benchmark::State& state) {
  const auto& file = Encoded(storage::TImageFileType::itPNG);
  std::vector<png_bytep> rows(kH);
  for (auto _ : state) {
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[std::size_t(kW) * kH * 4]);
    // The output buffer is new in each pass, so the row pointers are set again. Rows are four
    // bytes per pixel apart, which holds 8-bit RGB as well as RGBA.
    for (int y = 0; y < kH; ++y) rows[std::size_t(y)] = out.get() + std::size_t(y) * kW * 4;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemReader in{file.data(), file.size()};
    // libpng asks for the next n bytes through this callback and hands back the pointer given
    // here, so the reader must live until the read structure is destroyed. The lambda captures
    // nothing, which lets it convert to a plain function pointer.
    png_set_read_fn(png, &in, [](png_structp p, png_bytep o, png_size_t n) {
      auto* r = static_cast<MemReader*>(png_get_io_ptr(p));
      std::memcpy(o, r->p, n);
      r->p += n, r->left -= n;
    });
    png_read_info(png, info);
    // No conversions have been requested, so the rows arrive in the channel layout stored in the
    // file.
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(out.get());
  }
  Report(state, std::size_t(kW) * kH * 4);
}

void BM_Bare_PngEncode(benchmark::State& state) {
  const auto& rgba = Packed(4);
  std::vector<png_bytep> rows(kH);
  // The input does not change between passes, so its row pointers are set once, outside the
  // timing. libpng wants them non-const but does not write through them here.
  for (int y = 0; y < kH; ++y) rows[std::size_t(y)] = const_cast<png_bytep>(rgba.data() + std::size_t(y) * kW * 4);
  for (auto _ : state) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, Scratch());
    png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Level 9 is zlib's strongest and slowest setting, and it dominates the time of this case.
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
  }
  Report(state, std::size_t(kW) * kH * 4);
}

// ---- bare libtiff

struct TiffMem {
  const std::uint8_t* d;
  toff_t n, pos;
};

void BM_Bare_TiffDecode(benchmark::State& state) {
  const auto& file = Encoded(storage::TImageFileType::itTIFF);
  for (auto _ : state) {
    std::unique_ptr<std::uint32_t[]> raster(new std::uint32_t[std::size_t(kW) * kH]);
    TiffMem m{file.data(), file.size(), 0};
    TIFF* tif = TIFFClientOpen(
        "bench", "r", &m,
        [](thandle_t h, void* b, tmsize_t s) -> tmsize_t {
          auto* t = static_cast<TiffMem*>(h);
          // A read near the end is cut short: with 40 bytes left, a request for 100 copies 40 and
          // returns 40.
          const toff_t k = std::min<toff_t>(toff_t(s), t->n - t->pos);
          std::memcpy(b, t->d + t->pos, k);
          t->pos += k;
          return tmsize_t(k);
        },
        [](thandle_t, void*, tmsize_t) -> tmsize_t { return -1; },
        [](thandle_t h, toff_t o, int w) -> toff_t {
          auto* t = static_cast<TiffMem*>(h);
          // The offset is added to the current position, the end or the start. Its type is
          // unsigned, so a backward step arrives as a huge number and the sum wraps round to the
          // right position.
          t->pos = (w == SEEK_CUR ? t->pos : w == SEEK_END ? t->n : 0) + o;
          return t->pos;
        },
        [](thandle_t) { return 0; }, [](thandle_t h) { return static_cast<TiffMem*>(h)->n; },
        [](thandle_t h, void** b, toff_t* s) {
          *b = const_cast<std::uint8_t*>(static_cast<TiffMem*>(h)->d);
          *s = static_cast<TiffMem*>(h)->n;
          // Returning 1 reports a successful mapping, so libtiff can use the bytes directly
          // instead of copying them through the read callback. The matching unmap callback is
          // empty because the cached vector owns the memory.
          return 1;
        },
        [](thandle_t, void*, toff_t) {});
    // Asks for the top row first; the plain TIFFReadRGBAImage would put the bottom row first. The
    // final 0 lets decoding carry on after an error.
    TIFFReadRGBAImageOriented(tif, kW, kH, raster.get(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
    benchmark::DoNotOptimize(raster.get());
  }
  Report(state, std::size_t(kW) * kH * 4);
}

void BM_Bare_TiffEncode(benchmark::State& state) {
  const auto& rgb = Packed(3);
  // The strip height comes from the storage code's own function rather than libtiff's default, as
  // it affects both compression and speed.
  const int rps = storage::TiffRowsPerStrip(kW, kH);
  for (auto _ : state) {
    std::FILE* f = Scratch();
    // TIFFClose closes the descriptor it was given. The duplicate keeps the scratch stream open
    // for the next pass, and it shares the file position that Scratch has just set to 0.
    TIFF* tif = TIFFFdOpen(dup(fileno(f)), "bench", "w");
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kW);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kH);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // The predictor tag belongs to the LZW codec and is known only once the compression has been
    // set, so this order matters.
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rps);
    // libtiff's encoders work in place: the strip is copied out first, as ours packs it.
    std::vector<std::uint8_t> strip(std::size_t(kW) * 3 * rps);
    for (int s = 0, y = 0; y < kH; ++s, y += rps) {
      // The last strip holds what is left: with 64 rows per strip, 3000 rows would make 46 full
      // strips and one of 56.
      const int rows = std::min(rps, kH - y);
      std::memcpy(strip.data(), rgb.data() + std::size_t(y) * kW * 3, std::size_t(kW) * 3 * rows);
      TIFFWriteEncodedStrip(tif, std::uint32_t(s), strip.data(), tmsize_t(kW) * 3 * rows);
    }
    // Closing also writes the directory, without which the file could not be read, so it belongs
    // in the timed work.
    TIFFClose(tif);
  }
  Report(state, std::size_t(kW) * kH * 4);
}

using storage::TImageFileType;
// Our case stands next to the bare one for every format and direction, so each pair can be
// compared within one run.
BENCHMARK_CAPTURE(BM_Ours_Decode, Jpeg, TImageFileType::itJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_JpegDecode)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Encode, Jpeg, TImageFileType::itJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_JpegEncode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Decode, Png, TImageFileType::itPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_PngDecode)->Unit(benchmark::kMillisecond);
// Level 9 is slow on this picture, so both PNG encoders run a fixed three passes instead of
// letting the library choose the count.
BENCHMARK_CAPTURE(BM_Ours_Encode, Png, TImageFileType::itPNG)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bare_PngEncode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_Ours_Decode, Tiff, TImageFileType::itTIFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_TiffDecode)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Ours_Encode, Tiff, TImageFileType::itTIFF)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bare_TiffEncode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
