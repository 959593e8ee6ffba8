// Headers read without the pixels, and the block paths of 32-bit BMP and JPEG against
// per-pixel decoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <bit>
#include <filesystem>
#include <functional>
#include <random>

#include "storage/KXMImg.h"
#include "storage/_GR32.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::LoadError;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using codecs_test::WriteBytes;
using gr::TBitmap32;
using gr::TColor32;

namespace {

TBitmap32 Noise(int w, int h, unsigned seed) {
  TBitmap32 b(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = TColor32(rng()) | 0xFF000000u;
  return b;
}

// Where the pixels start: the cut keeps every header and a little of the picture data.
std::size_t JpegScanStart(const std::vector<std::uint8_t>& f) {
  for (std::size_t i = 2; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] == 0xDA) return i;
  return f.size();
}

std::size_t GifImageData(const std::vector<std::uint8_t>& f) {
  // Screen descriptor, then the global table the flags announce; our writer puts the graphics
  // control extension (8 bytes) before the image descriptor (10 bytes).
  std::size_t at = 13;
  if (f[10] & 0x80) at += 3u << ((f[10] & 7) + 1);
  while (f[at] == 0x21) {
    at += 2;
    while (f[at]) at += f[at] + 1u;
    ++at;
  }
  at += 10;
  if (f[at - 1] & 0x80) at += 3u << ((f[at - 1] & 7) + 1);
  return at;
}

}  // namespace

TEST(ImageHeader, EveryFormatGivesItsSizeEvenWithItsPixelsCutShort) {
  TempDir dir;
  const TBitmap32 picture = Noise(123, 45, 7);
  struct Case {
    std::string name;
    TImageFileType type;
    std::function<std::size_t(const std::vector<std::uint8_t>&)> cut;  // bytes kept; 0: not cut
  };
  const Case cases[] = {
      {"a.bmp", TImageFileType::itBitmap, [](auto&) { return std::size_t(54 + 100); }},
      {"a.png", TImageFileType::itPNG, [](auto&) { return std::size_t(8 + 25 + 8 + 50); }},
      {"a.gif", TImageFileType::itGIF, [](auto& f) { return GifImageData(f) + 5; }},
      {"a.jpg", TImageFileType::itJPEG, [](auto& f) { return JpegScanStart(f) + 40; }},
      {"a.jpeg", TImageFileType::itJPEG, [](auto&) { return std::size_t(0); }},
      // libtiff writes the directory after the strips: a cut file has no header left.
      {"a.tif", TImageFileType::itTIFF, [](auto&) { return std::size_t(0); }},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    SaveToImageFile(picture, path);
    TImageHeader h = ReadImageHeader(path);
    EXPECT_EQ(h.type, c.type) << c.name;
    EXPECT_EQ(h.width, 123) << c.name;
    EXPECT_EQ(h.height, 45) << c.name;
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    const std::size_t keep = c.cut(bytes);
    if (!keep) continue;
    ASSERT_LT(keep, bytes.size()) << c.name;
    bytes.resize(keep);
    WriteBytes(path, bytes);
    EXPECT_NE(LoadError(path), "(no error)") << c.name;
    h = ReadImageHeader(path);
    EXPECT_EQ(h.width, 123) << c.name;
    EXPECT_EQ(h.height, 45) << c.name;
  }
}

TEST(ImageHeader, ContainersEmptyPicturesAndErrors) {
  TempDir dir;
  SaveToImageFile(Noise(9, 4, 1), dir / "p.gif");
  std::vector<std::uint8_t> gif = ReadBytes(dir / "p.gif");
  UnscrambleContainer(gif.data(), gif.size());
  WriteBytes(dir / "p.kxm", gif);
  const TImageHeader h = ReadImageHeader(dir / "p.kxm");
  EXPECT_EQ(h.type, TImageFileType::itGIF);
  EXPECT_EQ(h.width, 9);
  EXPECT_EQ(h.height, 4);

  // A BMP of no pixels is no picture however many rows it claims, as reading says.
  std::vector<std::uint8_t> empty(54, 0);
  empty[0] = 'B', empty[1] = 'M', empty[14] = 40, empty[22] = 200, empty[26] = 1, empty[28] = 32;
  WriteBytes(dir / "e.bmp", empty);
  EXPECT_EQ(mwtest::ErrorOf([&] { ReadImageHeader(dir / "e.bmp"); }), "Invalid bitmap");

  WriteBytes(dir / "bad.png", {1, 2, 3});
  struct Case {
    std::string file, message;
  };
  for (const Case& c : {Case{dir / "bad.png", "Invalid PNG signature"}, Case{dir / "x.pdf", "Unknown file type"},
                        Case{dir / "p.qvp", "Unknown file type"},
                        Case{dir / "missing.jpg", "Unable to open file: " + dir / "missing.jpg"}})
    EXPECT_EQ(mwtest::ErrorOf([&] { ReadImageHeader(c.file); }), c.message) << c.file;
}

namespace {

void Le(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}

// A 32-bit bit-field BMP: a 40-byte header followed by three or four masks, or a 108-byte V4
// header holding four.
std::vector<std::uint8_t> BitFieldBmp(int w, int h, bool v4, const std::vector<std::uint32_t>& masks,
                                      const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> v{'B', 'M'};
  const std::uint32_t header = v4 ? 108 : 40;
  const std::uint32_t offset = 14 + header + (v4 ? 0 : std::uint32_t(masks.size() * 4));
  Le(v, offset + std::uint32_t(words.size() * 4), 4);
  Le(v, 0, 4);
  Le(v, offset, 4);
  Le(v, header, 4);
  Le(v, std::uint32_t(w), 4);
  Le(v, std::uint32_t(h), 4);
  Le(v, 1, 2);
  Le(v, 32, 2);
  Le(v, masks.size() == 4 && !v4 ? 6 : 3, 4);
  Le(v, std::uint32_t(words.size() * 4), 4);
  for (int i = 0; i < 4; ++i) Le(v, 0, 4);
  for (std::size_t i = 0; i < (v4 ? 4 : masks.size()); ++i) Le(v, i < masks.size() ? masks[i] : 0, 4);
  while (v.size() < offset) v.push_back(0);
  for (std::uint32_t word : words) Le(v, word, 4);
  return v;
}

}  // namespace

// Masks that put the channels where the bitmap keeps them are copied as rows; the result must
// be what decoding each pixel through its masks gives.
TEST(BmpBlockPath, StandardBitFieldsEqualPerPixelDecoding) {
  TempDir dir;
  const int w = 7, h = 5;
  std::mt19937 rng(3);
  std::vector<std::uint32_t> words(std::size_t(w) * h);
  for (auto& word : words) word = std::uint32_t(rng());
  struct Case {
    bool v4;
    std::vector<std::uint32_t> masks;
    int height;  // negative: rows from the top
  };
  const Case cases[] = {
      {false, {0x00FF0000, 0x0000FF00, 0x000000FF}, h},
      {false, {0x00FF0000, 0x0000FF00, 0x000000FF}, -h},
      {false, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, h},
      {true, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, -h},
      {true, {0x00FF0000, 0x0000FF00, 0x000000FF}, h},
      // Not standard: still decoded pixel by pixel.
      {true, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, h},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> file = BitFieldBmp(w, c.height, c.v4, c.masks, words);
    TBitmap32 want(w, h);
    for (int r = 0; r < h; ++r)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t v = words[std::size_t(r) * w + x];
        auto channel = [&](std::size_t i, unsigned absent) {
          if (i >= c.masks.size() || !c.masks[i]) return absent;
          return unsigned((v & c.masks[i]) >> std::countr_zero(c.masks[i]));
        };
        want.Pixel(x, c.height < 0 ? r : h - 1 - r) =
            gr::Color32(channel(0, 0), channel(1, 0), channel(2, 0), channel(3, 255));
      }
    WriteBytes(dir / "b.bmp", file);
    TBitmap32 fromFile, fromMemory;
    LoadFromImageFile(fromFile, dir / "b.bmp");
    LoadImageFromMemory(fromMemory, TImageFileType::itBitmap, file.data(), file.size());
    for (const TBitmap32* got : {&fromFile, &fromMemory}) {
      ASSERT_EQ(got->Width(), w);
      ASSERT_EQ(got->Height(), h);
      EXPECT_TRUE(std::equal(want.Bits(), want.Bits() + w * h, got->Bits())) << c.masks.size() << " " << c.height;
    }
  }
}

TEST(BmpBlockPath, PlainRowsCutShortRaise) {
  TempDir dir;
  SaveToImageFile(Noise(10, 10, 5), dir / "a.bmp");
  std::vector<std::uint8_t> bytes = ReadBytes(dir / "a.bmp");
  bytes.resize(bytes.size() - 1);
  WriteBytes(dir / "a.bmp", bytes);
  EXPECT_EQ(LoadError(dir / "a.bmp"), "Invalid bitmap");
}

// libjpeg-turbo writes B, G, R, A rows straight into the bitmap; plain RGB rows from libjpeg,
// packed pixel by pixel, must give the same picture.
TEST(JpegBlockPath, ExtendedColourSpaceEqualsRgbRows) {
  TempDir dir;
  TBitmap32 picture = Noise(61, 37, 11);
  SaveToImageFile(picture, dir / "a.jpg");
  TBitmap32 ours;
  LoadFromImageFile(ours, dir / "a.jpg");

  const std::vector<std::uint8_t> file = ReadBytes(dir / "a.jpg");
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&c, TRUE);
  c.out_color_space = JCS_RGB;
  jpeg_start_decompress(&c);
  TBitmap32 want(int(c.output_width), int(c.output_height));
  std::vector<std::uint8_t> row(c.output_width * 3);
  while (c.output_scanline < c.output_height) {
    const int y = int(c.output_scanline);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&c, &p, 1);
    for (int x = 0; x < want.Width(); ++x) want.Pixel(x, y) = gr::Color32(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);

  ASSERT_EQ(ours.Width(), want.Width());
  ASSERT_EQ(ours.Height(), want.Height());
  EXPECT_TRUE(std::equal(want.Bits(), want.Bits() + want.Width() * want.Height(), ours.Bits()));
  TBitmap32 fromMemory;
  LoadImageFromMemory(fromMemory, TImageFileType::itJPEG, file.data(), file.size());
  EXPECT_TRUE(std::equal(want.Bits(), want.Bits() + want.Width() * want.Height(), fromMemory.Bits()));
}
