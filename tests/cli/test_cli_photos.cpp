// convert and info on the test photographs, through every format the tool writes.
#include <gtest/gtest.h>

#include "CliRun.h"
#include "gr/Bitmap32.h"
#include "storage/KXMImg.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"
#include "tests/TestBitmaps.h"

using namespace cli_test;
using mwtest::Fixture;
namespace fs = std::filesystem;

namespace {

// Goes through the library, not the tool, so the pictures it returns serve as an independent
// reference for what the tool wrote.
gr::TBitmap32 Load(const fs::path& p) {
  gr::TBitmap32 b;
  storage::LoadFromImageFile(b, p.string());
  return b;
}

// Builds the whole expected output, spaces and final newline included, because the tests compare
// it byte for byte.
std::string PictureJson(const std::string& type, int w, int h) {
  return "{\"type\": \"" + type + "\", \"width\": " + std::to_string(w) + ", \"height\": " + std::to_string(h) + "}\n";
}

}  // namespace

TEST(CliPhotos, InfoOfEveryFixture) {
  struct Case {
    const char* file;
    const char* type;
    int w, h;
  };
  // The type is the tool's own word and not the extension: "rocket.jpg" must give "jpeg" and
  // "multipage_rgb.tif" must give "tiff".
  for (const Case& c : {Case{"astronaut.png", "png", 512, 512}, Case{"coffee.png", "png", 600, 400},
                        Case{"chelsea.png", "png", 451, 300}, Case{"palette_color.png", "png", 10, 10},
                        Case{"rocket.jpg", "jpeg", 640, 427}, Case{"multipage_rgb.tif", "tiff", 10, 10}}) {
    const Result r = RunCli({"info", Fixture(c.file)});
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    // For the multipage file too, a single line with one size is expected.
    EXPECT_EQ(r.out, PictureJson(c.type, c.w, c.h));
  }
}

TEST(CliPhotos, ConvertedThroughEveryWrittenFormat) {
  const fs::path dir = TempFolder("photos");
  struct Case {
    const char* ext;
    const char* type;
    bool exact;  // lossless for an opaque photo
  };
  for (const char* photo : {"chelsea.png", "rocket.jpg"}) {
    // Decoded once as the reference. For the JPEG photo, exact therefore means equal to its
    // decoded pixels, so a lossless format must add no further change.
    const gr::TBitmap32 source = Load(Fixture(photo));
    for (const Case& c : {Case{".bmp", "bmp", true}, Case{".png", "png", true}, Case{".tif", "tiff", true},
                          Case{".jpg", "jpeg", false}, Case{".gif", "gif", false}, Case{".qvp", "project", true}}) {
      const fs::path out = dir / (std::string(photo) + c.ext);
      const Result r = RunCli({"convert", Fixture(photo), out.string()});
      ASSERT_EQ(r.status, 0) << out << ": " << r.err;
      // A successful conversion is silent on both streams.
      EXPECT_EQ(r.out + r.err, "");
      // A project has layers and its own JSON, so it is checked apart from the plain pictures.
      if (std::string(c.ext) == ".qvp") {
        // Back out of the project: the flattened background is the photo itself.
        const fs::path back = dir / (std::string(photo) + ".back.bmp");
        // Needed because the comparison is made on a flat picture: the tool itself must flatten
        // the project into a bitmap, which tests the way back as well.
        ASSERT_EQ(RunCli({"convert", out.string(), back.string()}).status, 0);
        EXPECT_TRUE(mwtest::EqualBitmaps(Load(back), source)) << photo;
        const std::string w = std::to_string(source.Width()), h = std::to_string(source.Height());
        // The one layer is the background. Its rectangle starts at 0,0 and ends at the picture's
        // width and height, so it covers the canvas exactly.
        EXPECT_EQ(RunCli({"info", out.string()}).out,
                  "{\"type\": \"project\", \"width\": " + w + ", \"height\": " + h +
                      ", \"version\": 2, \"active\": 0, \"layers\": [{\"kind\": \"picture\", \"home\": [0, 0, " + w +
                      ", " + h + "], \"angle\": 0, \"opacity\": 100, \"width\": " + w + ", \"height\": " + h + "}]}\n");
        continue;
      }
      const Result info = RunCli({"info", out.string()});
      EXPECT_EQ(info.out, PictureJson(c.type, source.Width(), source.Height())) << out;
      // JPEG and GIF may change colours, so for them the type and the size are all that is
      // checked.
      if (c.exact) {
        EXPECT_TRUE(mwtest::EqualBitmaps(Load(out), source)) << out;
      }
    }
  }
}

TEST(CliPhotos, TruncatedPictureIsAnErrorNotACrash) {
  const fs::path dir = TempFolder("truncated");
  const Result r = RunCli({"convert", Fixture("truncated.jpg"), (dir / "t.png").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The decoder's complaint is passed on behind the name of the input.
  EXPECT_EQ(r.err, "mugwright-cli: " + Fixture("truncated.jpg") + ": Premature end of JPEG file\n");
  // Rows decoded before the data ran out must not end up in an output file.
  EXPECT_FALSE(fs::exists(dir / "t.png"));
}

TEST(CliPhotos, ContainersAreReadButNeverWritten) {
  const fs::path dir = TempFolder("container");
  // The key is its own inverse: scrambling a PNG file gives a ".kxp" container.
  std::string bytes = Slurp(Fixture("palette_color.png"));
  // Works in place on the bytes just read, so the string itself becomes the container.
  storage::UnscrambleContainer(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  std::ofstream(dir / "clip.kxp", std::ios::binary) << bytes;
  const Result info = RunCli({"info", (dir / "clip.kxp").string()});
  EXPECT_EQ(info.status, 0) << info.err;
  // The type reported is the wrapper, while the 10 x 10 size comes from the picture inside.
  EXPECT_EQ(info.out, PictureJson("container", 10, 10));
  ASSERT_EQ(RunCli({"convert", (dir / "clip.kxp").string(), (dir / "clip.bmp").string()}).status, 0);
  // Compared with the original fixture, so the pixels must survive scrambling, reading and
  // conversion.
  EXPECT_TRUE(mwtest::EqualBitmaps(Load(dir / "clip.bmp"), Load(Fixture("palette_color.png"))));
  const Result back = RunCli({"convert", (dir / "clip.bmp").string(), (dir / "again.kxp").string()});
  // Writing a container gives success and silence but no file, so the status alone says nothing
  // here; the last check is the one that counts.
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.out + back.err, "");
  EXPECT_FALSE(fs::exists(dir / "again.kxp"));
}
