/*
 * Checks the project reader and writer from both sides: files assembled byte by byte go into
 * ReadProject, and projects built in memory go through WriteProject and are compared as bytes or
 * read back. Bytes builds the stored form one field after another, so the order of its chained
 * calls is the file layout: a header, then each record's fixed fields followed by its bitmap or
 * its font and text. ReadError turns a refusal into its message, so tables of bad inputs can
 * compare strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "storage/VantorStorage.h"
#include "tests/Fixtures.h"

using namespace gr;
using namespace storage;

namespace {

// Little-endian bytes, built field by field.
struct Bytes {
  // Grows only at the end, so an index equals the offset in the file; a test can patch a stored
  // field through it afterwards.
  std::vector<std::uint8_t> v;
  Bytes& u8(std::uint8_t x) {
    v.push_back(x);
    return *this;
  }
  // Low byte first, so 0x0201 is stored as 01 02. The wider integers are built from this one,
  // which makes 0x00332211 come out as 11 22 33 00.
  Bytes& u16(std::uint16_t x) { return u8(x & 255).u8(x >> 8); }
  Bytes& u32(std::uint32_t x) { return u16(x & 0xFFFF).u16(x >> 16); }
  Bytes& i32(std::int32_t x) { return u32(std::uint32_t(x)); }
  // Stores the bit pattern, not the rounded number: 1.5f becomes 0x3FC00000, where a plain
  // conversion would store 1. NaN and the infinities also reach the file this way.
  Bytes& f32(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, 4);
    return u32(x);
  }
  Bytes& rect(TFloatRect r) { return f32(r.Left).f32(r.Top).f32(r.Right).f32(r.Bottom); }
  // The count is in UTF-16 units, not bytes, and no terminator follows: "Hi" gives 02 00 00 00 48
  // 00 69 00.
  Bytes& str(const std::u16string& s) {
    i32(std::int32_t(s.size()));
    for (char16_t c : s) u16(c);
    return *this;
  }
  // Takes 20 bytes, with the version at offset 3. The counts and sizes are signed so that the
  // refusal tests can store negative ones.
  Bytes& header(std::uint8_t version, std::int32_t count, std::int32_t active, std::int32_t w, std::int32_t h) {
    return u8(0).u8(0).u8(0).u8(version).i32(count).i32(active).i32(w).i32(h);
  }
  // A 32-bit BMP with the given (signed) height field; pixels given top row first.
  Bytes& bmpHeader(std::int32_t w, std::int32_t h, std::uint16_t bits = 32) {
    // Negating as unsigned keeps the lowest 32-bit height from overflowing; -2 still gives 2 rows.
    const std::uint32_t rows = h < 0 ? 0u - std::uint32_t(h) : std::uint32_t(h);
    // Row padding is not counted, so 2 x 1 at 24 bits gives 6 although the padded row takes 8, and
    // the caller has to correct the size. The product wraps at 2^32: 0x7FFFFFFF squared times 4
    // leaves 4.
    const std::uint32_t size = std::uint32_t(w) * rows * (bits / 8);
    u8('B').u8('M').u32(54 + size).u32(0).u32(54).u32(40).i32(w).i32(h).u16(1).u16(bits).u32(0);
    return u32(size).u32(0).u32(0).u32(0).u32(0);
  }
  Bytes& bmp32(std::int32_t w, std::int32_t h, const std::vector<TColor32>& topDown) {
    const int rows = h < 0 ? -h : h;
    bmpHeader(w, h);
    for (int r = 0; r < rows; ++r) {
      // A positive height means the bottom row is stored first. With h = 2, r = 0 takes y = 1, so
      // pixels 1 2 3 4 of a 2 x 2 bitmap are stored as 3 4 1 2; with h = -2 they keep their order.
      const int y = h < 0 ? r : rows - 1 - r;
      for (int x = 0; x < w; ++x) u32(topDown[std::size_t(y) * w + x]);
    }
    return *this;
  }
  Bytes& append(const Bytes& o) {
    v.insert(v.end(), o.v.begin(), o.v.end());
    return *this;
  }
};

std::vector<std::uint8_t> Written(const TProjectData& p) {
  std::ostringstream out;
  WriteProject(out, p);
  const std::string s = out.str();
  return std::vector<std::uint8_t>(s.begin(), s.end());
}

TProjectData Read(const std::vector<std::uint8_t>& v) { return ReadProject(v.data(), v.size()); }

// Catches only what derives from std::exception; anything else thrown ends the calling test as a
// failure. A file that reads gives "no error".
std::string ReadError(const std::vector<std::uint8_t>& v) {
  try {
    Read(v);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// px must hold at least w * h entries, top row first; they are copied without a check.
TBitmap32 Pixels(int w, int h, const std::vector<TColor32>& px) {
  TBitmap32 b(w, h);
  for (int i = 0; i < w * h; ++i) b.Bits()[i] = px[std::size_t(i)];
  return b;
}

// The kind is left at its default, which the byte-for-byte test expects to be written as 0, a
// picture.
TProjectLayer PictureLayer(TFloatRect home, float angle, int opacity, TBitmap32 b) {
  TProjectLayer l;
  l.home = home;
  l.angle = angle;
  l.opacity = opacity;
  l.bitmap = std::move(b);
  return l;
}

TProjectLayer TextLayer(TFloatRect home, std::u16string text, TProjectFont font) {
  TProjectLayer l;
  l.kind = TProjectLayerKind::Text;
  l.home = home;
  l.opacity = 50;
  l.text = std::move(text);
  l.font = std::move(font);
  return l;
}

// A background and a text layer above it, active.
TProjectData SampleProject() {
  TProjectData p;
  p.width = 3;
  p.height = 2;
  p.active = 1;
  // The pixels mix opaque, partly transparent and fully transparent values. 0x00FFFFFF has colour
  // under zero alpha, so a writer or reader that premultiplied or cleared such pixels would be
  // noticed.
  p.layers.push_back(PictureLayer({0, 0, 3, 2}, 0, 100,
                                  Pixels(3, 2, {0xFF000001, 0xFF000002, 0x80000003, 0x00FFFFFF, 0xFF102030, 0x01020304})));
  p.layers.push_back(TextLayer({1.5f, 0.25f, 30, 12}, u"Hi\r\nthere", {u"DejaVu Sans", 24, 0x00332211, fsBold | fsStrikeOut}));
  return p;
}

// A size mismatch returns from this helper before the pixel loop, which would otherwise index past
// the smaller bitmap. The calling test goes on after that.
void ExpectSameLayer(const TProjectLayer& a, const TProjectLayer& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.home, b.home);
  EXPECT_EQ(a.angle, b.angle);
  EXPECT_EQ(a.opacity, b.opacity);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.font, b.font);
  ASSERT_EQ(a.bitmap.Width(), b.bitmap.Width());
  ASSERT_EQ(a.bitmap.Height(), b.bitmap.Height());
  for (int i = 0; i < a.bitmap.Width() * a.bitmap.Height(); ++i) EXPECT_EQ(a.bitmap.Bits()[i], b.bitmap.Bits()[i]);
}

}  // namespace

// Pins the layout independently of the reader, since a round trip alone would miss a mistake made
// alike on both sides. Pictures are written as top-down BMPs, hence the height of -2, and the
// style byte 9 is bold with strike-out.
TEST(ProjectFile, WritesVersionTwoByteForByte) {
  const TProjectData p = SampleProject();
  Bytes want;
  want.header(2, 2, 1, 3, 2);
  want.u8(0).rect({0, 0, 3, 2}).f32(0).i32(100);
  want.bmp32(3, -2, {0xFF000001, 0xFF000002, 0x80000003, 0x00FFFFFF, 0xFF102030, 0x01020304});
  want.u8(1).rect({1.5f, 0.25f, 30, 12}).f32(0).i32(50);
  want.str(u"DejaVu Sans").i32(24).u32(0x00332211).u8(9);
  want.str(u"Hi\r\nthere");
  const std::vector<std::uint8_t> got = Written(p);
  EXPECT_EQ(got, want.v);
  // Stops here when fewer than four bytes were written, because the next line forms begin() + 4.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 4), (std::vector<std::uint8_t>{0, 0, 0, 2}));
}

TEST(ProjectFile, RoundTripsEveryStoredField) {
  const TProjectData p = SampleProject();
  const TProjectData q = Read(Written(p));
  EXPECT_EQ(q.version, 2);
  EXPECT_EQ(q.active, 1);
  EXPECT_EQ(q.width, 3);
  EXPECT_EQ(q.height, 2);
  ASSERT_EQ(q.layers.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) ExpectSameLayer(q.layers[i], p.layers[i]);
}

TEST(ProjectFile, EmptyTextIsTheCountAlone) {
  TProjectData p;
  p.width = p.height = 1;
  p.layers.push_back(TextLayer({0, 0, 1, 1}, u"", {u"", 8, 0, 0}));
  const std::vector<std::uint8_t> got = Written(p);
  // 20 header + 25 fixed + 4 (empty name) + 4 + 4 + 1, then the text's count.
  ASSERT_EQ(got.size(), 20u + 25 + 13 + 4);
  EXPECT_EQ(std::vector<std::uint8_t>(got.end() - 4, got.end()), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Read(got).layers[0].text, u"");
}

TEST(ProjectFile, AnyFirstThreeBytesAreAccepted) {
  std::vector<std::uint8_t> v = Written(SampleProject());
  v[0] = 0xFF;
  v[1] = 'Q';
  v[2] = 7;
  EXPECT_EQ(Read(v).layers.size(), 2u);
}

TEST(ProjectFile, VersionThreeOrMoreIsRefused) {
  for (std::uint8_t version : {3, 4, 255}) {
    std::vector<std::uint8_t> v = Written(SampleProject());
    v[3] = version;
    // Streamed as int, because a std::uint8_t would print as a character.
    EXPECT_EQ(ReadError(v), "Invalid file format") << int(version);
  }
}

TEST(ProjectFile, VersionZeroRecordsArePictureLayersAtFullOpacity) {
  // Version 0: home, angle and bitmap only. The second bitmap is stored bottom-up.
  Bytes f;
  f.header(0, 2, 1, 4, 3);
  f.rect({0, 0, 4, 3}).f32(0).bmp32(1, -1, {0xFFABCDEF});
  // Bottom-up, so the file holds pixels 3 and 4 before 1 and 2. The checks at (0, 0) and (1, 1)
  // fail if the reader does not turn the rows around or drops the 0x7F alpha.
  f.rect({-1, 2, 5, 9.5f}).f32(0.5f).bmp32(2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0x7F000004});
  const TProjectData p = Read(f.v);
  EXPECT_EQ(p.version, 0);
  EXPECT_EQ(p.active, 1);
  ASSERT_EQ(p.layers.size(), 2u);
  EXPECT_EQ(p.layers[0].kind, TProjectLayerKind::Picture);
  EXPECT_EQ(p.layers[0].opacity, 100);
  EXPECT_EQ(p.layers[0].bitmap.Pixel(0, 0), 0xFFABCDEFu);
  const TProjectLayer& top = p.layers[1];
  EXPECT_EQ(top.kind, TProjectLayerKind::Picture);
  EXPECT_EQ(top.home, (TFloatRect{-1, 2, 5, 9.5f}));
  EXPECT_EQ(top.angle, 0.5f);
  EXPECT_EQ(top.opacity, 100);
  EXPECT_EQ(top.bitmap.Pixel(0, 0), 0xFF000001u);
  EXPECT_EQ(top.bitmap.Pixel(1, 1), 0x7F000004u);
}

// Version 1 has the kind byte that version 0 lacks, but the bitmap or font follows the angle
// directly. Reading an opacity here would swallow the first four bytes of that payload and shift
// everything after it.
TEST(ProjectFile, VersionOneRecordsHaveNoOpacityAndCountAsFull) {
  Bytes f;
  f.header(1, 2, 0, 2, 2);
  f.u8(0).rect({0, 0, 2, 2}).f32(0).bmp32(2, -2, {1, 2, 3, 4});
  f.u8(1).rect({1, 1, 9, 5}).f32(-0.25f).str(u"Arial").i32(12).u32(0x000000FF).u8(fsItalic | fsUnderline);
  f.str(u"a\r\nb");
  const TProjectData p = Read(f.v);
  ASSERT_EQ(p.layers.size(), 2u);
  EXPECT_EQ(p.layers[0].opacity, 100);
  EXPECT_EQ(p.layers[0].bitmap.Pixel(1, 1), 4u);
  const TProjectLayer& t = p.layers[1];
  EXPECT_EQ(t.kind, TProjectLayerKind::Text);
  EXPECT_EQ(t.opacity, 100);
  EXPECT_EQ(t.angle, -0.25f);
  EXPECT_EQ(t.font, (TProjectFont{u"Arial", 12, 0x000000FF, fsItalic | fsUnderline}));
  EXPECT_EQ(t.text, u"a\r\nb");
}

TEST(ProjectFile, OtherEmbeddedBitmapsGoToTheGeneralDecoderForTheirStatedSize) {
  // A 24-bit bottom-up 2 x 1 bitmap (rows padded to 4 bytes), then a second record.
  Bytes f;
  f.header(2, 2, 0, 2, 1);
  f.u8(0).rect({0, 0, 2, 1}).f32(0).i32(100).bmpHeader(2, 1, 24);
  // bmpHeader stated 54 + 6; the padded row needs 62. The record starts at 20, its fixed fields
  // take 25 bytes and the BMP size sits 2 bytes into the bitmap. Patching the low byte is enough
  // because 62 is below 256.
  f.v[20 + 25 + 2] = 54 + 8;  // the file header's size: header and one padded row
  // Blue, green, red for each pixel, then two padding bytes: 30 20 10 reads as 0xFF102030, with
  // alpha filled in as opaque.
  f.u8(0x30).u8(0x20).u8(0x10).u8(0x03).u8(0x02).u8(0x01).u16(0);
  // This record reads correctly only if the reader moved on by exactly the 62 bytes stated for the
  // first bitmap.
  f.u8(0).rect({0, 0, 1, 1}).f32(0).i32(40).bmp32(1, -1, {0x11223344});
  const TProjectData p = Read(f.v);
  ASSERT_EQ(p.layers.size(), 2u);
  ASSERT_EQ(p.layers[0].bitmap.Width(), 2);
  EXPECT_EQ(p.layers[0].bitmap.Pixel(0, 0), 0xFF102030u);
  EXPECT_EQ(p.layers[0].bitmap.Pixel(1, 0), 0xFF010203u);
  EXPECT_EQ(p.layers[1].opacity, 40);
  EXPECT_EQ(p.layers[1].bitmap.Pixel(0, 0), 0x11223344u);
}

TEST(ProjectFile, DamagedHeadersAndRecordsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  // The chained calls return a reference to a temporary, but the lambda's auto return type drops
  // the reference and copies the value. Returning auto& would leave it dangling.
  auto picture = [] { return Bytes().u8(0).rect({0, 0, 1, 1}).f32(0).i32(100).bmp32(1, -1, {0xFF000000}); };
  std::vector<Case> cases;
  cases.push_back({"no records", Bytes().header(2, 0, 0, 1, 1)});
  cases.push_back({"negative count", Bytes().header(2, -1, 0, 1, 1).append(picture())});
  cases.push_back({"negative active", Bytes().header(2, 1, -1, 1, 1).append(picture())});
  cases.push_back({"active past the records", Bytes().header(2, 1, 1, 1, 1).append(picture())});
  cases.push_back({"negative width", Bytes().header(2, 1, 0, -1, 1).append(picture())});
  // 16385 x 16384 is 2^28 + 16384, one column over the limit.
  cases.push_back({"canvas past 2^28 pixels", Bytes().header(2, 1, 0, 16385, 16384).append(picture())});
  cases.push_back({"unknown kind", Bytes().header(2, 1, 0, 1, 1).u8(2).rect({}).f32(0).i32(100).append(picture())});
  cases.push_back({"more records than stored", Bytes().header(2, 2, 0, 1, 1).append(picture())});
  // The header and the 25 fixed bytes of one record, 45 in all. What a case appends next is read
  // as the bitmap for kind 0 and as the font name for kind 1.
  auto fixed = [](std::uint8_t kind) { return Bytes().header(2, 1, 0, 1, 1).u8(kind).rect({}).f32(0).i32(100); };
  // Five pixels need 20 bytes and only 4 follow.
  cases.push_back({"bitmap larger than the file", fixed(0).bmpHeader(5, -1).u32(0xFF000000)});
  // Sizes that would need gigabytes, in a file of a few dozen bytes.
  cases.push_back({"huge bitmap", fixed(0).bmpHeader(0x7FFFFFFF, -0x7FFFFFFF)});
  // About 2^31 units of two bytes each: the count has to be checked against the bytes left before
  // any storage is reserved.
  cases.push_back({"huge string", fixed(1).i32(0x7FFFFFFF)});
  cases.push_back({"negative string count", fixed(1).i32(-2)});
  cases.push_back({"bitmap without its signature", fixed(0).u8('X').u8('Y').append(Bytes().bmpHeader(1, 1)).u32(0)});
  // States 54 + 48 bytes but has only 4 after its header, so the stated size must be checked
  // before the general decoder gets it.
  cases.push_back({"other bitmap running past the file", fixed(0).bmpHeader(4, 4, 24).u32(0)});
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes.v), "Invalid file format") << c.what;
}

// A few dozen bytes must not make the opening allocate a giant canvas or feed numbers that no
// pixel arithmetic can take.
TEST(ProjectFile, CanvasAndPlacesAreBoundedByTheFile) {
  // NaN compares false with every bound, so a check written as "below the minimum or above the
  // maximum" would let it through. It therefore has its own cases beside infinity.
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // One record with one stored pixel; just the canvas, the home and the angle vary. The cases come
  // in pairs on either side of a limit: 2048 x 2048 is 2^22, and for a 4 x 4 canvas the far edge
  // is 4 + 4096 = 4100. At width 2000 the margin is 4 x 2000 = 8000, so the right edge may reach
  // 10000.
  auto file = [](std::int32_t w, std::int32_t h, TFloatRect home, float angle) {
    return Bytes().header(2, 1, 0, w, h).u8(0).rect(home).f32(angle).i32(100).bmp32(1, -1, {0xFF000000}).v;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool reads;
  };
  const Case cases[] = {
      {"a canvas without pixels", file(0, 5, {0, 0, 1, 1}, 0), false},
      {"no height", file(5, 0, {0, 0, 1, 1}, 0), false},
      // One stored pixel pays for a canvas of 2^22 pixels, no more.
      {"2048 x 2048 over one pixel", file(2048, 2048, {0, 0, 1, 1}, 0), true},
      {"2049 x 2048 over one pixel", file(2049, 2048, {0, 0, 1, 1}, 0), false},
      {"NaN left", file(4, 4, {nan, 0, 1, 1}, 0), false},
      {"infinite right", file(4, 4, {0, 0, inf, 1}, 0), false},
      {"minus infinite top", file(4, 4, {0, -inf, 1, 1}, 0), false},
      {"NaN bottom", file(4, 4, {0, 0, 1, nan}, 0), false},
      {"NaN angle", file(4, 4, {0, 0, 1, 1}, nan), false},
      {"infinite angle", file(4, 4, {0, 0, 1, 1}, inf), false},
      {"angle of 10^6 radians", file(4, 4, {0, 0, 1, 1}, 1e6f), false},
      {"angle of -60000 radians", file(4, 4, {0, 0, 1, 1}, -60000), true},
      {"a layer 2^32 pixels wide", file(4, 4, {-2147483648.0f, 0, 2147483648.0f, 1}, 0), false},
      // Small canvases keep a margin of 4096 pixels; larger ones four times their longer side.
      {"4096 left of a small canvas", file(4, 4, {-4096, 0, 1, 1}, 0), true},
      {"4097 left of a small canvas", file(4, 4, {-4097, 0, 1, 1}, 0), false},
      {"4100 below a small canvas", file(4, 4, {0, 0, 1, 4100}, 0), true},
      {"4101 below a small canvas", file(4, 4, {0, 0, 1, 4101}, 0), false},
      {"8000 right of a 2000 wide canvas", file(2000, 1, {0, 0, 10000, 1}, 0), true},
      {"8001 right of a 2000 wide canvas", file(2000, 1, {0, 0, 10001, 1}, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.bytes), c.reads ? "no error" : "Invalid file format") << c.what;
}

// An opacity outside 0 to 100 is corrected rather than refused: -5 reads as 0 and 250 as 100.
TEST(ProjectFile, OpacityIsClampedIntoPercent) {
  for (auto [stored, read] : {std::pair{-5, 0}, std::pair{0, 0}, std::pair{57, 57}, std::pair{100, 100},
                              std::pair{250, 100}, std::pair{std::numeric_limits<int>::min(), 0}}) {
    Bytes f;
    f.header(2, 1, 0, 1, 1).u8(0).rect({0, 0, 1, 1}).f32(0).i32(stored).bmp32(1, -1, {0xFF000000});
    EXPECT_EQ(Read(f.v).layers[0].opacity, read) << stored;
  }
}

TEST(ProjectFile, BitmapsWithoutPixelsReadAsEmpty) {
  // Found by fuzzing: a width of 0 with a height of 4 copied rows into an empty bitmap.
  for (auto [w, h] : {std::pair{0, -4}, std::pair{0, 4}, std::pair{3, 0}}) {
    Bytes f;
    f.header(2, 1, 0, 1, 1).u8(0).rect({0, 0, 1, 1}).f32(0).i32(100).bmpHeader(w, h);
    const TProjectData p = Read(f.v);
    EXPECT_TRUE(p.layers[0].bitmap.Empty()) << w << " x " << h;
    // Writing the empty bitmap again must give a readable file, and even the 3 x 0 case comes back
    // with width 0.
    EXPECT_EQ(Read(Written(p)).layers[0].bitmap.Width(), 0);
  }
}

TEST(ProjectFile, InputsTheFuzzerFoundReadOrRaise) {
  // To add an input, put its file in the fixtures folder and pair its name here with the expected
  // message, or with "no error" if it should read.
  const std::pair<const char*, const char*> inputs[] = {{"project-crash-empty-rows", "Invalid file format"}};
  for (const auto& [name, error] : inputs) {
    std::ifstream in(mwtest::SourceFile(std::string("tests/storage/fixtures/fuzz/") + name), std::ios::binary);
    // The extra parentheses round the first iterator are needed; without them this line would
    // declare a function instead of a vector.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ReadError(bytes), error) << name;
  }
}

// Cuts at every byte, so each field of the header, the picture and the text record is split at
// some point. The whole file is read last, to show that the cut alone caused the refusals.
TEST(ProjectFile, EveryTruncationIsRefusedCleanly) {
  const std::vector<std::uint8_t> whole = Written(SampleProject());
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    ASSERT_EQ(ReadError(cut), "Invalid file format") << n << " bytes";
  }
  EXPECT_EQ(ReadError(whole), "no error");
}

TEST(ProjectFile, ThroughAFile) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "project_file_test";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "p.qvp").string();
  WriteProject(path, SampleProject());
  const TProjectData q = ReadProject(path);
  ASSERT_EQ(q.layers.size(), 2u);
  ExpectSameLayer(q.layers[1], SampleProject().layers[1]);
  std::filesystem::remove_all(dir);

  // The folder is gone by now, so the same path must fail on opening, with a message that names
  // it, and not as an invalid format.
  try {
    ReadProject(path);
    FAIL() << "read a removed file";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file: " + path);
  }
}
