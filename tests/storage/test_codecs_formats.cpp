/*
 * Checks PNG, JPEG, GIF and TIFF reading and writing against the libraries themselves: what the
 * project writes is inspected through giflib, libtiff or raw bytes, and what it reads is often
 * built here with libpng, libjpeg or giflib. Small in-memory headers claiming huge sizes test the
 * pixel limit, and files cut short test the error texts. Load, AlphaPicture and MeanAbsDiff are
 * shared helpers: load a file, make a test picture, and measure the colour distance that lossy
 * formats are allowed. Exact formats are compared pixel by pixel instead.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include "storage/KXMImg.h"
#include "storage/_GR32.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::Fixture;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using codecs_test::WriteBytes;
using gr::Color32;
using gr::TBitmap32;

namespace {

TBitmap32 Load(const std::string& path) {
  TBitmap32 b;
  LoadFromImageFile(b, path);
  return b;
}

// A picture with every kind of alpha and colours that survive JPEG poorly.
TBitmap32 AlphaPicture() {
  TBitmap32 b(16, 8);
  // Alpha is x * 17 + y * 5 modulo 256: 0 at the top left, 255 at the top right, and 260 - 256 = 4
  // just below that. The colour parts stay under 256 by themselves at this size.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) b.Pixel(x, y) = Color32(x * 16, y * 32, 255 - x * 8, (x * 17 + y * 5) & 255);
  return b;
}

// Alpha is left out, so callers check it separately. The size is taken from a: b must be at least
// as large, and a must not be empty or the division has nothing to divide by.
double MeanAbsDiff(const TBitmap32& a, const TBitmap32& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const auto p = a.Pixel(x, y), q = b.Pixel(x, y);
      sum += std::abs(int(gr::RedComponent(p)) - int(gr::RedComponent(q))) +
             std::abs(int(gr::GreenComponent(p)) - int(gr::GreenComponent(q))) +
             std::abs(int(gr::BlueComponent(p)) - int(gr::BlueComponent(q)));
    }
  return sum / (3.0 * a.Width() * a.Height());
}

// Walks the pixels as one unbroken block of width * height; an empty picture counts as opaque.
bool AllOpaque(const TBitmap32& b) {
  for (int i = 0; i < b.Width() * b.Height(); ++i)
    if (gr::AlphaComponent(b.Bits()[i]) != 255) return false;
  return true;
}

}  // namespace

TEST(PictureFiles, AlphaKeptByBmpAndPngDroppedByJpegAndTiff) {
  TempDir dir;
  const TBitmap32 src = AlphaPicture();
  for (const char* name : {"a.bmp", "a.png"}) {
    SCOPED_TRACE(name);
    SaveToImageFile(src, dir / name);
    const TBitmap32 back = Load(dir / name);
    ASSERT_EQ(back.Width(), 16);
    ASSERT_EQ(back.Height(), 8);
    for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(back.Bits()[i], src.Bits()[i]) << i;
  }
  // TIFF keeps every colour exactly, whatever its alpha, with alpha 255 everywhere.
  SaveToImageFile(src, dir / "a.tif");
  const TBitmap32 tiff = Load(dir / "a.tif");
  // Setting the top byte turns the source's alpha to 255 and leaves the colour bits alone, which
  // is the value TIFF should give back.
  for (int i = 0; i < 16 * 8; ++i) ASSERT_EQ(tiff.Bits()[i], src.Bits()[i] | 0xFF000000u) << i;
  SaveToImageFile(src, dir / "a.jpg");
  const TBitmap32 jpeg = Load(dir / "a.jpg");
  EXPECT_TRUE(AllOpaque(jpeg));
  // The source colours are compared without blending, so a JPEG writer that mixed in a background
  // by alpha would exceed this limit.
  EXPECT_LT(MeanAbsDiff(jpeg, src), 4.0);
}

TEST(PictureFiles, PngIsRgbaEightBitsLevelNineNotInterlaced) {
  TempDir dir;
  SaveToImageFile(AlphaPicture(), dir / "a.png");
  const auto bytes = ReadBytes(dir / "a.png");
  // The signature takes 8 bytes and the IHDR chunk 25 (length, type, 13 of content, checksum), so
  // the slice from 16 to 29 is in range.
  ASSERT_GT(bytes.size(), 33u);
  // IHDR: width 16, height 8, depth 8, colour type 6, compression 0, filter 0, interlace 0.
  const std::vector<std::uint8_t> ihdr(bytes.begin() + 16, bytes.begin() + 29);
  EXPECT_EQ(ihdr, (std::vector<std::uint8_t>{0, 0, 0, 16, 0, 0, 0, 8, 8, 6, 0, 0, 0}));
  // zlib header of the first IDAT: level 9 sets FLEVEL 3.
  const auto idat = std::search(bytes.begin(), bytes.end(), std::begin("IDAT"), std::begin("IDAT") + 4);
  ASSERT_NE(idat, bytes.end());
  // idat points at the chunk type, so [4] and [5] are the two zlib header bytes. The compression
  // level class is the top two bits of the second: 0xDA >> 6 = 3.
  EXPECT_EQ(idat[5] >> 6, 3);
}

TEST(PictureFiles, JpegIsBaselineQualityNinety) {
  TempDir dir;
  SaveToImageFile(AlphaPicture(), dir / "a.JPEG");
  const auto bytes = ReadBytes(dir / "a.JPEG");
  const std::uint8_t sof0[] = {0xFF, 0xC0}, sof2[] = {0xFF, 0xC2};
  // Marker FF C0 is a baseline frame and FF C2 a progressive one. Compressed scan data puts a zero
  // after an FF byte, so these pairs do not turn up in it by chance.
  EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(sof0), std::end(sof0)), bytes.end());
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin(sof2), std::end(sof2)), bytes.end());
  // The first quantisation table at quality 90: the standard luminance table scaled by 0.2.
  const std::uint8_t dqt[] = {0xFF, 0xDB};
  const auto q = std::search(bytes.begin(), bytes.end(), std::begin(dqt), std::end(dqt));
  ASSERT_NE(q, bytes.end());
  // After the marker come two length bytes and one table id, so the table itself starts at q[5].
  // Integer division gives 370 / 100 = 3 here and 270 / 100 = 2 for the next entry.
  EXPECT_EQ(q[5], 3);  // (16 * 20 + 50) / 100
  EXPECT_EQ(q[6], 2);  // (11 * 20 + 50) / 100
}

TEST(PictureFiles, FixturePhotosInEveryWrittenFormat) {
  TempDir dir;
  struct Limit {
    const char* ext;
    double maxMeanDiff;  // 0: exact
  };
  const Limit formats[] = {{".bmp", 0}, {".png", 0}, {".tif", 0}, {".jpg", 3.5}, {".gif", 9}};
  // palette_color.png and multipage_rgb.tif are random noise: lossy formats keep only their size.
  for (const char* photo : {"astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg", "palette_color.png",
                            "multipage_rgb.tif"}) {
    const TBitmap32 src = Load(Fixture(photo));
    ASSERT_FALSE(src.Empty()) << photo;
    for (const Limit& f : formats) {
      SCOPED_TRACE(std::string(photo) + " as " + f.ext);
      const std::string out = dir / (std::string("p") + f.ext);
      // Each photo reuses the same output name per format, so saving over an existing file is
      // exercised as well.
      SaveToImageFile(src, out);
      const TBitmap32 back = Load(out);
      ASSERT_EQ(back.Width(), src.Width());
      ASSERT_EQ(back.Height(), src.Height());
      // The byte comparison includes alpha. TIFF reads back as 255 throughout, so the source
      // pictures used here have to be opaque.
      if (f.maxMeanDiff == 0) {
        EXPECT_EQ(std::memcmp(back.Bits(), src.Bits(), std::size_t(src.Width()) * src.Height() * 4), 0);
      } else {
        EXPECT_TRUE(AllOpaque(back));
        if (std::string(photo) != "palette_color.png" && std::string(photo) != "multipage_rgb.tif") {
          EXPECT_LT(MeanAbsDiff(back, src), f.maxMeanDiff);
        }
      }
    }
  }
}

TEST(PictureFiles, FixturePhotoDimensions) {
  // Three of the four photos have unequal sides, so a reader that swapped width and height would
  // be caught.
  const std::tuple<const char*, int, int> cases[] = {
      {"astronaut.png", 512, 512}, {"coffee.png", 600, 400}, {"chelsea.png", 451, 300}, {"rocket.jpg", 640, 427}};
  for (const auto& [name, w, h] : cases) {
    const TBitmap32 b = Load(Fixture(name));
    EXPECT_EQ(b.Width(), w) << name;
    EXPECT_EQ(b.Height(), h) << name;
    EXPECT_TRUE(AllOpaque(b)) << name;
  }
}

TEST(PictureFiles, DamagedPicturesRaise) {
  TempDir dir;
  const TBitmap32 src = AlphaPicture();
  // The lengths reach different steps of a reader. Eight bytes hold the whole PNG signature, so
  // the error moves from the signature to the read after it; half a file gets past the first
  // headers or fails on its contents.
  struct Cut {
    const char* ext;
    int keep;  // bytes kept of the written file, -1 for half of them
    const char* message;  // %s: the file's name
  };
  // giflib reports any failure to read the screen descriptor or its colour map as
  // "No screen descriptor detected".
  const Cut cuts[] = {
      {".png", 0, "Invalid PNG signature"},
      {".png", 8, "Read Error"},
      {".png", -1, "Read Error"},
      {".gif", 0, "Failed to read from given file"},
      {".gif", 8, "No screen descriptor detected"},
      {".gif", -1, "No screen descriptor detected"},
      {".jpg", 0, "Empty input file"},
      {".jpg", 8, "Premature end of JPEG file"},
      {".jpg", -1, "Premature end of JPEG file"},
      {".tif", 0, "Unable to open file: %s"},
      {".tif", 8, "Unable to open file: %s"},
      {".tif", -1, "Unable to open file: %s"},
  };
  for (const Cut& c : cuts) {
    const std::string good = dir / (std::string("g") + c.ext);
    SaveToImageFile(src, good);
    const auto bytes = ReadBytes(good);
    // Half is rounded down, and a negative keep is handled before the cast, since -1 would turn
    // into a huge size.
    const std::size_t keep = c.keep < 0 ? bytes.size() / 2 : std::size_t(c.keep);
    const std::string cut = dir / (std::string("c") + c.ext);
    WriteBytes(cut, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(keep)));
    std::string message = c.message;
    // Only the TIFF texts carry the placeholder; the others are compared as they stand.
    if (const auto at = message.find("%s"); at != std::string::npos) message.replace(at, 2, cut);
    EXPECT_EQ(codecs_test::LoadError(cut), message) << c.ext << " cut to " << keep << " bytes";
  }
  EXPECT_EQ(codecs_test::LoadError(Fixture("truncated.jpg")), "Premature end of JPEG file");
}

namespace {
// The checksum PNG chunks use: it starts from all ones, takes each byte from its low bit upwards
// and inverts the result. Chunks built here need it right, or libpng would stop at the checksum
// before the size is looked at.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}
// Writes in place, high byte first, so the target must already have room: 17000 in four bytes
// becomes 00 00 42 68.
void PutBe(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = std::uint8_t(v >> (8 * (bytes - 1 - i)));
}
// Appends, low byte first: 17000 in two bytes becomes 68 42.
void AddLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Files that are little more than a header claiming width x height.
std::vector<std::uint8_t> PngHeader(std::uint32_t width, std::uint32_t height, bool intactCrc = true) {
  std::vector<std::uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&](const char* type, std::vector<std::uint8_t> body) {
    // The chunk's start is kept as an index because the resizes and the insert below may move the
    // vector's storage.
    const std::size_t at = f.size();
    f.resize(at + 8);
    PutBe(&f[at], std::uint32_t(body.size()), 4);
    std::memcpy(&f[at + 4], type, 4);
    f.insert(f.end(), body.begin(), body.end());
    f.resize(f.size() + 4);
    // The checksum covers the type and the body but not the length. Flipping its lowest bit is
    // enough to make the chunk damaged.
    PutBe(&f[f.size() - 4], Crc32(&f[at + 4], body.size() + 4) ^ (intactCrc ? 0u : 1u), 4);
  };
  std::vector<std::uint8_t> ihdr(13, 0);
  PutBe(&ihdr[0], width, 4);
  PutBe(&ihdr[4], height, 4);
  ihdr[8] = 8;  // RGBA, 8 bits a sample
  ihdr[9] = 6;
  chunk("IHDR", ihdr);
  // The lambda captures the flag by reference, so setting it here limits the damage to IHDR and
  // gives the later chunks correct checksums.
  intactCrc = true;
  // An empty data chunk: the file is well formed but holds no pixels, so a size within the limit
  // must fail for lack of data.
  chunk("IDAT", {});
  chunk("IEND", {});
  return f;
}

// Just the 54 header bytes and no pixels; a negative height passes through the cast and marks a
// top-down picture. The final resize zero-fills the 24 bytes after the bit depth, which also means
// no compression.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height) {
  std::vector<std::uint8_t> f = {'B', 'M'};
  AddLe(f, 54, 4);
  AddLe(f, 0, 4);
  AddLe(f, 54, 4);
  AddLe(f, 40, 4);
  AddLe(f, std::uint32_t(width), 4);
  AddLe(f, std::uint32_t(height), 4);
  AddLe(f, 1, 2);
  AddLe(f, 24, 2);
  f.resize(54, 0);
  return f;
}

// Start of image, a grey baseline frame header and a scan header.
std::vector<std::uint8_t> JpegHeader(std::uint16_t width, std::uint16_t height) {
  std::vector<std::uint8_t> f = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 0, 0, 0, 1, 1, 0x11, 0,
                                 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0, 0xFF, 0xD9};
  // A JPEG frame header stores the height before the width, right after the sample precision, so
  // they land at bytes 7 and 9.
  PutBe(&f[7], height, 2);
  PutBe(&f[9], width, 2);
  return f;
}

// A screen of width x height around a 1 x 1 frame.
std::vector<std::uint8_t> GifHeader(std::uint16_t width, std::uint16_t height) {
  // Only the screen size is large; the single frame is a real 1 x 1 image. The reader therefore
  // has to judge the screen and not the frame.
  std::vector<std::uint8_t> f = {'G', 'I', 'F', '8', '9', 'a'};
  AddLe(f, width, 2);
  AddLe(f, height, 2);
  const std::uint8_t rest[] = {0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 255, 255, 255, 2, 2, 0x44, 1, 0, ';'};
  f.insert(f.end(), std::begin(rest), std::end(rest));
  return f;
}

// One grey 8-bit strip of 8 bytes.
std::vector<std::uint8_t> TiffHeader(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::pair<std::uint16_t, std::uint32_t> tags[] = {{256, width}, {257, height}, {258, 8},   {259, 1},
                                                          {262, 1},     {273, 122},    {277, 1},   {278, height},
                                                          {279, 8}};
  // The strip offset 122 in the table follows from this layout: 8 header bytes, 2 for the count, 9
  // entries of 12 and 4 for the next directory make 122. Adding a tag moves the strip by 12, and
  // the offset must follow.
  AddLe(f, std::size(tags), 2);
  for (const auto& [tag, value] : tags) {
    const bool isLong = tag == 256 || tag == 257 || tag == 273 || tag == 278 || tag == 279;
    AddLe(f, tag, 2);
    AddLe(f, isLong ? 4 : 3, 2);  // LONG or SHORT
    AddLe(f, 1, 4);
    // The value field is four bytes even for a SHORT. In little-endian order the small number
    // falls into the first two, so one write serves both kinds.
    AddLe(f, value, 4);
  }
  // A zero offset says that no further directory follows; the strip's 8 bytes come after it.
  AddLe(f, 0, 4);
  f.resize(f.size() + 8, 0);
  return f;
}
}  // namespace

// Beyond 2^28 pixels every reader names the size; a picture within the limit whose file is far
// too short for it is refused as damaged, as before.
TEST(PictureFiles, OversizedHeadersRefusedBeforeAllocating) {
  // 17000 * 17000 is 289,000,000, just above the limit of 2^28 = 268,435,456, while the 16000
  // squares used for the other half make 256,000,000 and pass it.
  const std::string tooLarge = "The picture is too large (17000 \u00D7 17000 pixels; at most 268,435,456 pixels).";
  struct Case {
    const char* name;
    TImageFileType type;
    std::vector<std::uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"png", TImageFileType::itPNG, PngHeader(17000, 17000), tooLarge},
      {"png within the limit", TImageFileType::itPNG, PngHeader(16000, 16000), "Not enough image data"},
      // libpng would call a side over a million invalid.
      {"png wide", TImageFileType::itPNG, PngHeader(1000001, 1000),
       "The picture is too large (1000001 \u00D7 1000 pixels; at most 268,435,456 pixels)."},
      {"png damaged IHDR", TImageFileType::itPNG, PngHeader(17000, 17000, false), "IHDR: CRC error"},
      {"bmp", TImageFileType::itBitmap, BmpHeader(17000, 17000), tooLarge},
      {"bmp top-down", TImageFileType::itBitmap, BmpHeader(17000, -17000), tooLarge},
      {"bmp within the limit", TImageFileType::itBitmap, BmpHeader(16000, 16000), "Invalid bitmap"},
      {"jpeg", TImageFileType::itJPEG, JpegHeader(17000, 17000), tooLarge},
      {"jpeg within the limit", TImageFileType::itJPEG, JpegHeader(16000, 16000),
       "Picture is larger than its file can hold"},
      // Sides over 65500 are refused by libjpeg before we see them.
      {"jpeg beyond libjpeg's sides", TImageFileType::itJPEG, JpegHeader(65535, 65535),
       "The picture is too large (65535 \u00D7 65535 pixels; at most 268,435,456 pixels)."},
      {"jpeg side beyond libjpeg within the limit", TImageFileType::itJPEG, JpegHeader(65535, 1),
       "Maximum supported image dimension is 65500 pixels"},
      {"gif", TImageFileType::itGIF, GifHeader(17000, 17000), tooLarge},
      {"gif within the limit", TImageFileType::itGIF, GifHeader(16000, 16000),
       "Picture is larger than its file can hold"},
      {"tiff", TImageFileType::itTIFF, TiffHeader(17000, 17000), tooLarge},
      {"tiff within the limit", TImageFileType::itTIFF, TiffHeader(16000, 16000), "Unable to create TBitmap buffer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap32 b;
    try {
      // The largest case, 65535 * 65535 = 4,294,836,225, does not fit a signed 32-bit integer, so
      // a pixel count kept in an int would miss it.
      LoadImageFromMemory(b, c.type, c.bytes.data(), c.bytes.size());
      ADD_FAILURE() << "read";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.message);
    }
    // A refused picture must leave the target bitmap empty, with no size set from the header.
    EXPECT_TRUE(b.Empty());
  }
}

// Opening by name tells the same, for a picture file and for a container of one.
TEST(PictureFiles, OversizedPictureFileNamesItsSize) {
  TempDir dir;
  std::vector<std::uint8_t> png = PngHeader(17000, 17000);
  WriteBytes(dir / "big.png", png);
  // The bytes are changed in place, so the plain PNG is written first. Using the unscrambling call
  // to make the container relies on it undoing itself when applied twice.
  UnscrambleContainer(png.data(), png.size());
  WriteBytes(dir / "big.kxp", png);
  for (const char* name : {"big.png", "big.kxp"}) {
    SCOPED_TRACE(name);
    try {
      CreateFromImageFile(dir / name);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "The picture is too large (17000 \u00D7 17000 pixels; at most 268,435,456 pixels).");
    }
  }
}

TEST(Gif, MaroonAndTransparentIndexReadTransparent) {
  TempDir dir;
  // Three colours: maroon, green and the transparent index 2 (blue).
  const std::string path = dir / "k.gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  ASSERT_NE(gif, nullptr);
  // A GIF colour map needs a power of two entries, so a fourth colour fills it up; no pixel uses
  // it.
  GifColorType colors[4] = {{128, 0, 0}, {0, 200, 0}, {0, 0, 255}, {1, 2, 3}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  // Graphic control blocks belong to GIF89a, and the version goes out with the screen descriptor,
  // so it is chosen before that call.
  EGifSetGifVersion(gif, true);
  ASSERT_EQ(EGifPutScreenDesc(gif, 3, 1, 8, 0, map), GIF_OK);
  // The first byte turns transparency on, the next two are a zero delay, and the last is the
  // transparent index.
  const GifByteType control[4] = {1, 0, 0, 2};
  ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control), GIF_OK);
  ASSERT_EQ(EGifPutImageDesc(gif, 0, 0, 3, 1, false, nullptr), GIF_OK);
  GifPixelType line[3] = {0, 1, 2};
  ASSERT_EQ(EGifPutLine(gif, line, 3), GIF_OK);
  ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
  // giflib copied the map when it wrote the screen descriptor, so this one is still ours to free.
  GifFreeMapObject(map);

  const TBitmap32 b = Load(path);
  ASSERT_EQ(b.Width(), 3);
  // Index 0 is not marked transparent in the file; its maroon colour alone makes it so. Index 2 is
  // transparent by its index and comes back as maroon, not as its own blue.
  EXPECT_EQ(b.Pixel(0, 0), Color32(128, 0, 0, 0));
  EXPECT_EQ(b.Pixel(1, 0), Color32(0, 200, 0, 255));
  EXPECT_EQ(b.Pixel(2, 0), Color32(128, 0, 0, 0));
}

TEST(Gif, HalfTransparentWrittenOpaqueFullyTransparentStaysTransparent) {
  TempDir dir;
  TBitmap32 src(4, 1);
  src.Pixel(0, 0) = Color32(10, 200, 30, 128);
  src.Pixel(1, 0) = Color32(50, 60, 70, 0);
  src.Pixel(2, 0) = Color32(255, 255, 0, 255);
  src.Pixel(3, 0) = Color32(128, 0, 0, 255);  // opaque maroon is the key colour too
  SaveToImageFile(src, dir / "h.gif");
  const TBitmap32 b = Load(dir / "h.gif");
  ASSERT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Pixel(0, 0), Color32(10, 200, 30, 255));
  // Only alpha is checked, because a transparent pixel's own colour, 50, 60, 70 here, is not kept
  // by the format.
  EXPECT_EQ(gr::AlphaComponent(b.Pixel(1, 0)), 0u);
  EXPECT_EQ(b.Pixel(2, 0), Color32(255, 255, 0, 255));
  EXPECT_EQ(gr::AlphaComponent(b.Pixel(3, 0)), 0u);
}

TEST(Gif, ManyColoursReducedToOnePaletteWithTransparentIndex) {
  TempDir dir;
  TBitmap32 src(64, 64);
  // Red and green alone differ for each pixel, giving far more than 256 colours, so the writer has
  // to reduce them. The first four columns are transparent.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) src.Pixel(x, y) = Color32(x * 4, y * 4, (x + y) * 2, x < 4 ? 0 : 255);
  SaveToImageFile(src, dir / "m.gif");
  int error = 0;
  GifFileType* gif = DGifOpenFileName((dir / "m.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_NE(gif->SColorMap, nullptr);
  EXPECT_LE(gif->SColorMap->ColorCount, 256);
  GraphicsControlBlock gcb;
  ASSERT_EQ(DGifSavedExtensionToGCB(gif, 0, &gcb), GIF_OK);
  ASSERT_GE(gcb.TransparentColor, 0);
  // The transparent entry must hold the exact key colour. A reduction that averaged it with its
  // neighbours would leave the reader nothing to recognise.
  const GifColorType key = gif->SColorMap->Colors[gcb.TransparentColor];
  EXPECT_EQ(key.Red, 128);
  EXPECT_EQ(key.Green, 0);
  EXPECT_EQ(key.Blue, 0);
  // Checked in both directions: a visible pixel given the transparent index would be a hole, and a
  // transparent one with another index would turn solid.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      EXPECT_EQ(gif->SavedImages[0].RasterBits[y * 64 + x] == gcb.TransparentColor, x < 4) << x << "," << y;
  DGifCloseFile(gif, &error);
  TBitmap32 b = Load(dir / "m.gif");
  // Compare the opaque part only: the transparent columns read back maroon.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 4; ++x) b.Pixel(x, y) = src.Pixel(x, y);
  EXPECT_LT(MeanAbsDiff(b, src), 4.0);
}

TEST(Tiff, StripsTagsAndRowsPerStrip) {
  TempDir dir;
  // At 300 bytes a row, 5000 rows need several strips and leave the last one short, which
  // exercises the strip arithmetic.
  TBitmap32 src(100, 5000);
  for (int y = 0; y < 5000; ++y)
    for (int x = 0; x < 100; ++x) src.Pixel(x, y) = Color32(x, y & 255, (x * y) & 255, 7);
  SaveToTiffFile(src, dir / "s.tif");
  TIFF* tif = TIFFOpen((dir / "s.tif").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  // TIFFGetField leaves a variable alone when the tag is absent, so starting from 0 makes a
  // missing tag fail its comparison.
  std::uint32_t w = 0, h = 0, rps = 0;
  std::uint16_t photometric = 0, spp = 0, bps = 0, planar = 0, compression = 0, predictor = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tif, TIFFTAG_PREDICTOR, &predictor);
  EXPECT_EQ(w, 100u);
  EXPECT_EQ(h, 5000u);
  EXPECT_EQ(rps, 873u);
  // By the TIFF constants: photometric 2 is RGB, planar 1 keeps the samples of a pixel together,
  // compression 5 is LZW and predictor 2 is horizontal differencing.
  EXPECT_EQ(photometric, 2);
  EXPECT_EQ(spp, 3);
  EXPECT_EQ(bps, 8);
  EXPECT_EQ(planar, 1);
  EXPECT_EQ(compression, 5);
  EXPECT_EQ(predictor, 2);
  // Five full strips of 873 rows cover 4365 of the 5000 rows, and the sixth holds the remaining
  // 635.
  ASSERT_EQ(TIFFNumberOfStrips(tif), 6u);
  std::vector<std::uint8_t> strip(100 * 873 * 3);
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 4, strip.data(), -1), 100 * 873 * 3);
  // Reads into the same buffer as the full strip before it, so the checks below see the last
  // strip. Row 4999 is its row 4999 - 4365 = 634.
  EXPECT_EQ(TIFFReadEncodedStrip(tif, 5, strip.data(), -1), 100 * 635 * 3);
  // Row 4999, pixel 3: R, G, B.
  EXPECT_EQ(strip[(634 * 100 + 3) * 3 + 0], 3);
  EXPECT_EQ(strip[(634 * 100 + 3) * 3 + 1], 4999 & 255);
  EXPECT_EQ(strip[(634 * 100 + 3) * 3 + 2], (3 * 4999) & 255);
  TIFFClose(tif);

  const TBitmap32 back = LoadTiffFile(dir / "s.tif");
  ASSERT_EQ(back.Height(), 5000);
  for (int i = 0; i < 100 * 5000; ++i) ASSERT_EQ(back.Bits()[i], src.Bits()[i] | 0xFF000000u) << i;
}

TEST(Tiff, RowsPerStripRule) {
  // The expected figures fit 262144 bytes divided by a row of 3 * width, at least 1 and at most
  // the height: 262144 / 300 gives 873, a height of 10 caps it at 10, and a 300000-byte row still
  // gets one row.
  const std::tuple<int, int, int> cases[] = {{100, 5000, 873}, {100, 10, 10}, {100000, 3, 1}, {87381, 5, 1},
                                             {87380, 5, 1},    {1, 1000000, 87381}};
  for (const auto& [w, h, rps] : cases) EXPECT_EQ(TiffRowsPerStrip(w, h), rps) << w << "x" << h;
  TempDir dir;
  TBitmap32 wide(100000, 2);
  wide.Clear(Color32(1, 2, 3));
  SaveToImageFile(wide, dir / "w.tiff");
  TIFF* tif = TIFFOpen((dir / "w.tiff").c_str(), "r");
  ASSERT_NE(tif, nullptr);
  std::uint32_t rps = 0;
  TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  // One row of 100000 pixels already exceeds the strip size, so each of the two rows becomes a
  // strip.
  EXPECT_EQ(rps, 1u);
  EXPECT_EQ(TIFFNumberOfStrips(tif), 2u);
  TIFFClose(tif);
}

TEST(Tiff, Messages) {
  TempDir dir;
  WriteBytes(dir / "bad.tif", {'n', 'o', 't', ' ', 'a', ' ', 't', 'i', 'f', 'f'});
  const std::pair<std::string, std::string> reads[] = {
      {dir / "bad.tif", "Unable to open file: " + (dir / "bad.tif")},
      {dir / "missing.tif", "Unable to open file: " + (dir / "missing.tif")}};
  for (const auto& [path, message] : reads) {
    try {
      LoadTiffFile(path);
      ADD_FAILURE() << path;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  // The folder does not exist, so creating the file is what fails, and the message differs from
  // the one for reading.
  const std::string noFolder = dir / "none/x.tif";
  try {
    SaveToImageFile(AlphaPicture(), noFolder);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Unable to create file: " + noFolder);
  }
  // An empty picture has nothing to write; the old file stays.
  WriteBytes(dir / "old.tif", {1, 2, 3});
  try {
    SaveToImageFile(TBitmap32(), dir / "old.tif");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), "Failed to write file: " + (dir / "old.tif"));
  }
  EXPECT_EQ(ReadBytes(dir / "old.tif"), (std::vector<std::uint8_t>{1, 2, 3}));
}

namespace {

// Writes a PNG with libpng from rows of samples as the colour type stores them.
struct PngSpec {
  int width, height, depth, colorType;
  // Each row holds packed bytes, not pixels: four 2-bit indices fit in one byte, and a 16-bit RGB
  // pixel takes six, high byte first. There must be as many rows as the height.
  std::vector<std::vector<std::uint8_t>> rows;
  std::vector<png_color> palette{};
  // May be shorter than the palette; PNG treats the entries beyond it as opaque.
  std::vector<std::uint8_t> transAlpha{};  // palette tRNS
  bool transColor = false;
  png_color_16 trans{};
  bool interlaced = false;
};

void WritePng(const std::string& path, const PngSpec& spec) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // The palette and transparency are set before png_write_info, which writes the chunks that must
  // precede the pixel data. For a palette picture the transparency refers to the palette, so it
  // comes second.
  if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), int(spec.palette.size()));
  if (!spec.transAlpha.empty())
    png_set_tRNS(png, info, spec.transAlpha.data(), int(spec.transAlpha.size()), nullptr);
  if (spec.transColor) png_set_tRNS(png, info, nullptr, 0, &spec.trans);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng asks for non-const row pointers although writing only reads them. They point into spec,
  // which outlives the call.
  for (const auto& r : spec.rows) rows.push_back(const_cast<png_bytep>(r.data()));
  // Takes the picture as a whole, so libpng runs the passes of an interlaced file itself.
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

}  // namespace

TEST(Png, TransparencyKinds) {
  TempDir dir;
  const std::vector<png_color> palette = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {10, 20, 30}};
  struct Case {
    const char* name;
    PngSpec spec;
    std::vector<gr::TColor32> expected;  // row 0, left to right
  };
  std::vector<Case> cases;
  // Entries 0 and 3 have the same colour and only entry 0 has an alpha below 255. That single
  // partial entry acts as a colour key, so the last pixel turns transparent too although its own
  // entry says 255.
  cases.push_back({"palette, one entry below 255: its colour fully transparent, wherever it appears",
                   {4, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1, 2, 3}}, palette, {100, 255, 255, 255}},
                   {Color32(10, 20, 30, 0), Color32(40, 50, 60), Color32(70, 80, 90), Color32(10, 20, 30, 0)}});
  // With more than one partial entry the alphas apply one by one. Entry 3 shares the colour of
  // entry 0 but has no stored alpha, so it stays at 255.
  cases.push_back({"palette, several partial entries: each pixel its entry's alpha",
                   {4, 1, 8, PNG_COLOR_TYPE_PALETTE, {{0, 1, 2, 3}}, palette, {0, 128, 200}},
                   {Color32(10, 20, 30, 0), Color32(40, 50, 60, 128), Color32(70, 80, 90, 200),
                    Color32(10, 20, 30, 255)}});
  // The byte 00 01 10 11 holds the indices 0, 1, 2, 3, two bits each, from the high end down.
  cases.push_back({"palette, 2-bit, interlaced, no tRNS",
                   {4, 1, 2, PNG_COLOR_TYPE_PALETTE, {{0b00011011}}, palette, {}, false, {}, true},
                   {Color32(10, 20, 30), Color32(40, 50, 60), Color32(70, 80, 90), Color32(10, 20, 30)}});
  // 50 is the key and 51 its nearest neighbour, so the match must be exact.
  PngSpec grey{3, 1, 8, PNG_COLOR_TYPE_GRAY, {{50, 51, 255}}};
  grey.transColor = true;
  grey.trans.gray = 50;
  cases.push_back({"grey key colour", grey, {Color32(50, 50, 50, 0), Color32(51, 51, 51), Color32(255, 255, 255)}});
  // The two pixels differ only in the last low byte, BC against BD. Reduced to 8 bits both have
  // blue 0x9A, so comparing after the reduction would make both transparent.
  PngSpec rgb16{2, 1, 16, PNG_COLOR_TYPE_RGB, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBD}}};
  rgb16.transColor = true;
  rgb16.trans.red = 0x1234, rgb16.trans.green = 0x5678, rgb16.trans.blue = 0x9ABC;
  cases.push_back({"16-bit RGB key compared at 16 bits", rgb16,
                   {Color32(0x12, 0x56, 0x9A, 0), Color32(0x12, 0x56, 0x9A, 255)}});
  cases.push_back({"grey with alpha", {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {{9, 0, 200, 77}}},
                   {Color32(9, 9, 9, 0), Color32(200, 200, 200, 77)}});
  // 16-bit samples come down to 8: FFFF becomes 255, 8000 becomes 128, and the alpha 8080 becomes
  // 128. The second row is there for the interlacing and is not compared.
  cases.push_back({"RGB with alpha, 16 bits, interlaced",
                   {1, 2, 16, PNG_COLOR_TYPE_RGB_ALPHA, {{0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x80, 0x80}, {0, 0, 0, 0, 0, 0, 0, 0}},
                    {}, {}, false, {}, true},
                   {Color32(255, 128, 0, 128)}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePng(dir / "t.png", c.spec);
    const TBitmap32 b = Load(dir / "t.png");
    ASSERT_EQ(b.Width(), c.spec.width);
    for (std::size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(b.Pixel(int(x), 0), c.expected[x]) << x;
  }
}

namespace {
// A flat 16 x 16 JPEG of one sample value per component, in the given colour space.
void WriteFlatJpeg(const std::string& path, J_COLOR_SPACE space, std::vector<std::uint8_t> samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = 16, c.image_height = 16;
  // The number of samples must agree with the colour space: one for grey, four for CMYK.
  c.input_components = int(samples.size());
  c.in_color_space = space;
  // jpeg_set_defaults derives its settings from the input colour space, so that is set first. The
  // quality comes afterwards because the defaults would overwrite it.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<std::uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), samples.begin(), samples.end());
  // libjpeg advances next_scanline as it accepts rows, so the same row is sent 16 times.
  while (c.next_scanline < 16) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
}
}  // namespace

TEST(Jpeg, GreyAndAdobeCmykRead) {
  TempDir dir;
  struct Case {
    const char* name;
    J_COLOR_SPACE space;
    std::vector<std::uint8_t> samples;
    unsigned r, g, b;
  };
  // Adobe CMYK stores inverted inks: red = C * K / 255 of the stored bytes.
  const Case cases[] = {{"grey", JCS_GRAYSCALE, {77}, 77, 77, 77},
                        {"cmyk", JCS_CMYK, {200, 100, 50, 255}, 200, 100, 50},
                        {"cmyk with black", JCS_CMYK, {255, 255, 255, 128}, 128, 128, 128}};
  // With full black ink stored as 255 the colours come through unchanged, 200 * 255 / 255 = 200.
  // Stored black 128 darkens plain white to 255 * 128 / 255 = 128.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFlatJpeg(dir / "f.jpg", c.space, c.samples);
    const TBitmap32 b = Load(dir / "f.jpg");
    ASSERT_EQ(b.Width(), 16);
    // The picture is flat, so one pixel from the middle stands for the rest. The tolerance of 2
    // leaves room for JPEG rounding even at quality 100.
    const gr::TColor32 p = b.Pixel(7, 7);
    EXPECT_EQ(gr::AlphaComponent(p), 255u);
    EXPECT_NEAR(int(gr::RedComponent(p)), int(c.r), 2);
    EXPECT_NEAR(int(gr::GreenComponent(p)), int(c.g), 2);
    EXPECT_NEAR(int(gr::BlueComponent(p)), int(c.b), 2);
  }
}
