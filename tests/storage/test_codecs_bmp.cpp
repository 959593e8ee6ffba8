/*
 * Checks which picture type a file name stands for, how BMP bytes decode and encode, and what the
 * general load and save calls do with types they cannot handle. MakeBmp assembles small files in
 * memory through Le, and Decode hands them to the loader, so each expected pixel can be traced to
 * its bytes. Other tests go through real files in a temporary folder or compare stored pictures by
 * pixel hash. Error texts are compared exactly, so changing a message in the storage code means
 * changing it here.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "storage/_GR32.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using codecs_test::WriteBytes;
using gr::Color32;
using gr::TBitmap32;

namespace {

// Appends the low byte first, so 54 in four bytes becomes 54, 0, 0, 0.
void Le(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(std::uint8_t(x >> (8 * i)));
}

// A BMP with a 40-byte info header; pixel rows given already padded.
std::vector<std::uint8_t> MakeBmp(int w, int h, int bpp, std::uint32_t compression,
                                  const std::vector<std::uint32_t>& palette, const std::vector<std::uint8_t>& pixels,
                                  const std::vector<std::uint32_t>& masks = {}) {
  std::vector<std::uint8_t> v{'B', 'M'};
  // The pixels start after 14 bytes of file header, 40 of info header, the masks and the palette.
  // Three masks and no palette give 54 + 12 = 66.
  const std::uint32_t offset = 54 + std::uint32_t(masks.size() * 4 + palette.size() * 4);
  Le(v, offset + std::uint32_t(pixels.size()), 4);
  Le(v, 0, 4);
  Le(v, offset, 4);
  Le(v, 40, 4);
  Le(v, std::uint32_t(w), 4);
  // The cast keeps the two's complement bits, so a height of -2 is stored as FE FF FF FF and marks
  // the rows as top-down.
  Le(v, std::uint32_t(h), 4);
  Le(v, 1, 2);
  Le(v, std::uint32_t(bpp), 2);
  Le(v, compression, 4);
  Le(v, std::uint32_t(pixels.size()), 4);
  Le(v, 0, 4);
  Le(v, 0, 4);
  Le(v, std::uint32_t(palette.size()), 4);
  Le(v, 0, 4);
  // Masks come directly after the info header and before the palette, four bytes each.
  for (auto m : masks) Le(v, m, 4);
  for (auto c : palette) Le(v, c, 4);
  v.insert(v.end(), pixels.begin(), pixels.end());
  return v;
}

TBitmap32 Decode(const std::vector<std::uint8_t>& file) {
  TBitmap32 b;
  LoadImageFromMemory(b, TImageFileType::itBitmap, file.data(), file.size());
  return b;
}

}  // namespace

TEST(ImageFileTypeTest, ExtensionDecides) {
  // Only the text after the last dot of the file name counts, in either case. A dot in a folder
  // name must not be taken for an extension, as in dir.png/noext.
  const std::pair<const char*, TImageFileType> cases[] = {
      {"a.qvp", TImageFileType::itProject},   {"dir.x/a.BMP", TImageFileType::itBitmap},
      {"a.png", TImageFileType::itPNG},       {"a.Gif", TImageFileType::itGIF},
      {"a.JPG", TImageFileType::itJPEG},      {"a.jpeg", TImageFileType::itJPEG},
      {"a.tif", TImageFileType::itTIFF},      {"a.TIFF", TImageFileType::itTIFF},
      {"a.kxb", TImageFileType::itContainer}, {"a.KXM", TImageFileType::itContainer},
      {"a.jpe", TImageFileType::itUnknown},   {"a.pdf", TImageFileType::itUnknown},
      {"noext", TImageFileType::itUnknown},   {"dir.png/noext", TImageFileType::itUnknown},
      {"a.png.txt", TImageFileType::itUnknown}};
  for (const auto& [name, type] : cases) EXPECT_EQ(ImageFileType(name), type) << name;
}

TEST(Bmp, ThirtyTwoBitRoundTripKeepsAlphaAndHeaderBytes) {
  TempDir dir;
  TBitmap32 b(3, 2);
  // A fully transparent pixel with a colour: the round trip must keep 1, 2, 3 and not blank them
  // because alpha is 0.
  b.Pixel(0, 0) = Color32(1, 2, 3, 0);
  b.Pixel(1, 0) = Color32(200, 100, 50, 128);
  b.Pixel(2, 1) = Color32(255, 255, 255, 255);
  SaveToImageFile(b, dir / "a.bmp");
  const auto bytes = ReadBytes(dir / "a.bmp");
  ASSERT_EQ(bytes.size(), 54u + 3 * 2 * 4);
  const std::vector<std::uint8_t> header(bytes.begin(), bytes.begin() + 34);
  // The file is 54 + 24 = 78 bytes long and its height is stored as -2, so rows run top-down. That
  // is why byte 54 holds the top-left pixel.
  const std::vector<std::uint8_t> expected{'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0,
                                           0,   3,   0,  0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0};
  EXPECT_EQ(header, expected);
  // First pixel on the top row, stored B, G, R, A.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 54, bytes.begin() + 62),
            (std::vector<std::uint8_t>{3, 2, 1, 0, 50, 100, 200, 128}));
  auto back = CreateFromImageFile(dir / "a.bmp");
  ASSERT_EQ(back->Width(), 3);
  ASSERT_EQ(back->Height(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back->Pixel(x, y), b.Pixel(x, y)) << x << "," << y;
}

TEST(Bmp, OtherKindsDecode) {
  // 2 x 2 pictures; bottom-up unless the height is negative.
  struct Case {
    // The expected colours are named by their place on screen, so a row order mistake shows as
    // swapped top and bottom.
    const char* name;
    std::vector<std::uint8_t> file;
    gr::TColor32 topLeft, topRight, bottomLeft, bottomRight;
  };
  // Rows are padded to four bytes: two 24-bit pixels take 6 and get 2 more. In the run-length case
  // 2, 1 paints two pixels of index 1 on the lower row, 0, 0 ends it, 1, 0 and 1, 1 paint the
  // upper row, and 0, 1 ends the picture.
  const std::vector<Case> cases = {
      {"24-bit bottom-up",
       MakeBmp(2, 2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 1, 2, 3, 0, 0}),
       Color32(0, 0, 255), Color32(3, 2, 1), Color32(255, 0, 0), Color32(0, 255, 0)},
      {"24-bit top-down",
       MakeBmp(2, -2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 1, 2, 3, 0, 0}),
       Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255), Color32(3, 2, 1)},
      {"8-bit palette", MakeBmp(2, 2, 8, 0, {0x102030, 0xFF8000}, {1, 0, 0, 0, 0, 1, 0, 0}),
       Color32(0x10, 0x20, 0x30), Color32(0xFF, 0x80, 0), Color32(0xFF, 0x80, 0), Color32(0x10, 0x20, 0x30)},
      {"4-bit palette", MakeBmp(2, 2, 4, 0, {0, 0x0000FF, 0x00FF00}, {0x12, 0, 0, 0, 0x21, 0, 0, 0}),
       Color32(0, 255, 0), Color32(0, 0, 255), Color32(0, 0, 255), Color32(0, 255, 0)},
      {"1-bit palette", MakeBmp(2, 2, 1, 0, {0, 0xFFFFFF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}),
       Color32(0, 0, 0), Color32(255, 255, 255), Color32(255, 255, 255), Color32(0, 0, 0)},
      {"16-bit 5-5-5", MakeBmp(2, 2, 16, 0, {}, {0x1F, 0, 0, 0x7C, 0xE0, 0x03, 0xFF, 0x7F}),
       Color32(0, 255, 0), Color32(255, 255, 255), Color32(0, 0, 255), Color32(255, 0, 0)},
      {"16-bit 5-6-5 bit fields",
       MakeBmp(2, 2, 16, 3, {}, {0x1F, 0, 0, 0xF8, 0xE0, 0x07, 0, 0}, {0xF800, 0x07E0, 0x001F}),
       Color32(0, 255, 0), Color32(0, 0, 0), Color32(0, 0, 255), Color32(255, 0, 0)},
      {"8-bit run-length",
       MakeBmp(2, 2, 8, 1, {0x102030, 0xFF8000}, {2, 1, 0, 0, 1, 0, 1, 1, 0, 1}),
       Color32(0x10, 0x20, 0x30), Color32(0xFF, 0x80, 0), Color32(0xFF, 0x80, 0), Color32(0xFF, 0x80, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap32 b = Decode(c.file);
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(0, 0), c.topLeft);
    EXPECT_EQ(b.Pixel(1, 0), c.topRight);
    EXPECT_EQ(b.Pixel(0, 1), c.bottomLeft);
    EXPECT_EQ(b.Pixel(1, 1), c.bottomRight);
  }
}

TEST(Bmp, DamagedFilesRaise) {
  auto good = MakeBmp(2, 2, 24, 0, {}, std::vector<std::uint8_t>(16, 7));
  auto truncated = good;
  // Three bytes fewer takes the last row's two padding bytes and one real colour byte.
  truncated.resize(good.size() - 3);
  // Within the pixel limit but far more than the bytes hold (beyond it the size is named).
  auto huge = MakeBmp(16000, 16000, 24, 0, {}, std::vector<std::uint8_t>(16, 7));
  auto badDepth = good;
  // Byte 28 is the low half of the bit depth: 14 bytes of file header, then size, width, height
  // and planes. No BMP has 7 bits a pixel.
  badDepth[28] = 7;
  // Run-length data may be much shorter than the picture, but here 256,000,000 pixels are claimed
  // by a stream holding just the end code.
  auto hugeRle = MakeBmp(16000, 16000, 8, 1, {0}, {0, 1});
  const std::vector<std::vector<std::uint8_t>> cases = {truncated, huge, badDepth, hugeRle, {'B', 'M'}, {}};
  for (const auto& file : cases) {
    try {
      Decode(file);
      ADD_FAILURE() << "no error for a file of " << file.size() << " bytes";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalid bitmap");
    }
  }
}

TEST(ImageFiles, UnknownTypesAndFallback) {
  TempDir dir;
  // Only a.jpe exists. The other two names give the same message and not an open error, so the
  // type is judged before the file is opened.
  WriteBytes(dir / "a.jpe", {1, 2, 3});
  for (const char* name : {"a.jpe", "a.qvp", "a.pdf"}) {
    TBitmap32 b;
    try {
      LoadFromImageFile(b, dir / name);
      ADD_FAILURE() << name;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unknown file type");
    }
  }
  TBitmap32 fallback(2, 1);
  fallback.Pixel(1, 0) = Color32(9, 8, 7, 6);
  // With a fallback given, an unknown type returns a picture with the fallback's content where the
  // plain load throws.
  auto b = CreateFromImageFile(dir / "a.qvp", &fallback);
  ASSERT_EQ(b->Width(), 2);
  EXPECT_EQ(b->Pixel(1, 0), Color32(9, 8, 7, 6));
  // Extensions without a writer write nothing and report nothing.
  for (const char* name : {"o.pdf", "o.jpe", "o.kxj", "o.qvp", "noext"}) SaveToImageFile(fallback, dir / name);
  // The one entry left is a.jpe from the start of the test, so none of the five saves created a
  // file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(ImageFiles, MissingFileRaisesUnableToOpen) {
  TBitmap32 b;
  try {
    LoadFromImageFile(b, "/nonexistent/x.bmp");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unable to open file: /nonexistent/x.bmp");
  }
}

TEST(Bmp, FilesOfOtherWritersDecodeAsImageMagickShowsThem) {
  // Written by ImageMagick 6.9 from PngSuite pictures; hashes of its own decoding.
  const std::pair<const char*, std::uint64_t> files[] = {
      {"argb-v5.bmp", 0x6276415057f6f252ull},  // 108-byte header, 32-bit bit fields with alpha
      {"mono.bmp", 0xbc43cce2736ba1c7ull},     // 1-bit palette
      {"os2.bmp", 0xa559a5ade58a4693ull},      // 12-byte OS/2 header, 24-bit
      {"pal4.bmp", 0x143919b17e02a92dull},     // 4-bit palette
      {"pal8.bmp", 0x7e7b6658eb72d07eull},     // 8-bit palette
      {"rle8.bmp", 0x7e7b6658eb72d07eull},     // the same picture run-length encoded
      {"rgb24.bmp", 0x14c5e65d1d468e1cull},    // 24-bit
      {"rgb565.bmp", 0xd8be73bdeefeab5aull},   // 16-bit 5-6-5 bit fields
  };
  for (const auto& [name, hash] : files) {
    SCOPED_TRACE(name);
    auto b = CreateFromImageFile(codecs_test::OwnFixture(name));
    EXPECT_EQ(b->Width(), 11);
    EXPECT_EQ(b->Height(), 11);
    // pal8.bmp and rle8.bmp share one hash because they hold the same picture; a difference
    // between them points at the run-length decoder.
    EXPECT_EQ(codecs_test::PixelHash(*b), hash);
  }
}

TEST(ImageFiles, TypesWithoutDecoderOrEncoder) {
  const std::uint8_t bytes[] = {'B', 'M', 0, 0};
  TBitmap32 b;
  // These types have names but no decoder or encoder, and reading and writing each report their
  // own message.
  for (auto type : {TImageFileType::itContainer, TImageFileType::itProject, TImageFileType::itUnknown}) {
    try {
      LoadImageFromMemory(b, type, bytes, sizeof bytes);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Invalig graphic format");
    }
    try {
      SaveImageToFile(b, type, stdout);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unsupported image format");
    }
  }
}
