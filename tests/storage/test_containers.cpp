/*
 * Container files hold an ordinary picture scrambled with a repeating key, and the extension tells
 * which format is inside. The tests build containers by saving a plain picture, scrambling its
 * bytes and writing them under a container extension, then read both files back and expect equal
 * bitmaps. Reading is the only direction supported: saving to such an extension leaves no file.
 */
#include <gtest/gtest.h>

#include "storage/KXMImg.h"
#include "storage/_GR32.h"
#include "tests/TestBitmaps.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::Fixture;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using codecs_test::WriteBytes;
using gr::Color32;
using gr::TBitmap32;

namespace {

// Scrambles a payload file into a container, as the shipped clip art was made.
void MakeContainer(const std::string& payload, const std::string& container) {
  // The unscrambling routine serves for scrambling too, because applying it twice gives back the
  // original bytes.
  auto bytes = ReadBytes(payload);
  UnscrambleContainer(bytes.data(), bytes.size());
  WriteBytes(container, bytes);
}

TBitmap32 Load(const std::string& path) {
  TBitmap32 b;
  LoadFromImageFile(b, path);
  return b;
}

}  // namespace

TEST(Containers, Extensions) {
  for (const char* name : {"a.kxb", "a.kxp", "a.kxm", "a.kxj", "dir/A.KXM", "a.Kxj"}) EXPECT_TRUE(IsContainerFile(name)) << name;
  for (const char* name : {"a.kx", "a.kxg", "a.kxm.bak", "kxm", "a.gif"}) EXPECT_FALSE(IsContainerFile(name)) << name;
  // Case is ignored and the answer is in lower case. An extension that is not a container's comes
  // back as itself, so .GIF gives .gif.
  const std::pair<const char*, const char*> payloads[] = {
      {".kxb", ".bmp"}, {".KXP", ".png"}, {".kxm", ".gif"}, {".kxj", ".jpeg"}, {".GIF", ".gif"}, {".txt", ".txt"}};
  for (const auto& [ext, payload] : payloads) EXPECT_EQ(ContainerPayloadExtension(ext), payload) << ext;
}

TEST(Containers, KeyRepeatsEvery26Bytes) {
  // Zero bytes come out as the key itself. With 27 of them the last one, index 26, shows the key
  // starting over at its first byte.
  std::vector<std::uint8_t> buf(27, 0);
  UnscrambleContainer(buf.data(), buf.size());
  EXPECT_EQ(buf[0], std::uint8_t(kContainerKey[0]));
  EXPECT_EQ(buf[25], std::uint8_t(kContainerKey[25]));
  EXPECT_EQ(buf[26], std::uint8_t(kContainerKey[0]));
  UnscrambleContainer(buf.data(), buf.size());
  EXPECT_EQ(buf, std::vector<std::uint8_t>(27, 0));
}

TEST(Containers, EachPayloadReadsLikeItsPlainFile) {
  TempDir dir;
  TBitmap32 art(5, 3);
  // The factors keep the channels in byte range: red runs from 0 to 200 over five columns, green
  // from 0 to 200 over three rows. Column 0 is fully transparent.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) art.Pixel(x, y) = Color32(x * 50, y * 100, 77, x == 0 ? 0 : 255);
  art.Pixel(4, 2) = Color32(128, 0, 0);  // maroon: transparent once read as a GIF
  const std::pair<const char*, const char*> kinds[] = {
      {"p.bmp", "c.kxb"}, {"p.png", "c.KXP"}, {"p.gif", "c.KXM"}, {"p.jpeg", "c.kxj"}};
  for (const auto& [payload, container] : kinds) {
    SCOPED_TRACE(container);
    SaveToImageFile(art, dir / payload);
    MakeContainer(dir / payload, dir / container);
    EXPECT_EQ(ImageFileType(dir / container), TImageFileType::itContainer);
    // The container is compared with the plain file as read back, not with art, since JPEG and GIF
    // need not return the exact pixels saved.
    const TBitmap32 plain = Load(dir / payload);
    const TBitmap32 fromContainer = Load(dir / container);
    EXPECT_TRUE(mwtest::EqualBitmaps(plain, fromContainer));
  }
  // The GIF payload gets the GIF's maroon transparency, the PNG payload its alpha.
  EXPECT_EQ(gr::AlphaComponent(Load(dir / "c.KXM").Pixel(4, 2)), 0u);
  // The colour under alpha 0 is expected back as well, not just the transparency.
  EXPECT_EQ(Load(dir / "c.KXP").Pixel(0, 1), Color32(0, 100, 77, 0));
}

TEST(Containers, JpegPhotoInKxj) {
  TempDir dir;
  MakeContainer(Fixture("rocket.jpg"), dir / "rocket.kxj");
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(dir / "rocket.kxj"), Load(Fixture("rocket.jpg"))));
}

TEST(Containers, DamagedOrEmptyContainersRaise) {
  TempDir dir;
  WriteBytes(dir / "empty.kxm", {});
  // A plain (unscrambled) GIF is not a container's content.
  SaveToImageFile(TBitmap32(2, 2), dir / "plain.gif");
  WriteBytes(dir / "plain.kxm", ReadBytes(dir / "plain.gif"));
  EXPECT_EQ(codecs_test::LoadError(dir / "empty.kxm"), "Failed to read from given file");
  // Unscrambling bytes that were never scrambled garbles the GIF signature, so the decoder refuses
  // them. The empty file fails earlier, while being read.
  EXPECT_EQ(codecs_test::LoadError(dir / "plain.kxm"), "Data is not in GIF format");
  EXPECT_EQ(codecs_test::LoadError(dir / "missing.kxb"), "Unable to open file: " + (dir / "missing.kxb"));
}

TEST(Containers, NeverWritten) {
  TempDir dir;
  // The call must also return without raising, as an exception here would fail the test.
  SaveToImageFile(TBitmap32(2, 2), dir / "out.kxj");
  EXPECT_FALSE(std::filesystem::exists(dir / "out.kxj"));
}
