// convert and info on BMP pictures and on projects made here.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "CliRun.h"
#include "gr/Bitmap32.h"
#include "gr/Blend.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

using namespace cli_test;
using namespace gr;
namespace fs = std::filesystem;

namespace {

// Colour depends on both coordinates and alpha on x, so swapped axes, flipped rows or a lost alpha
// show up. Red is 20 * x, so widths up to 13 stay within a byte.
TBitmap32 Numbered(int w, int h) {
  TBitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Pixel(x, y) = Color32(20 * x, 30 * y, 5, 255 - 10 * x);
  return b;
}

// The stream is closed on return, so the tool can read the complete file straight afterwards.
void WriteBmp(const fs::path& p, const TBitmap32& b) {
  std::ofstream out(p, std::ios::binary);
  b.SaveToStream(out);
}

TBitmap32 ReadBmp(const fs::path& p) {
  TBitmap32 b;
  storage::LoadFromImageFile(b, p.string());
  return b;
}

// The rectangle is independent of the bitmap's size, which lets a test describe a layer that is
// placed elsewhere or scaled. The bitmap is taken by value and moved in.
storage::TProjectLayer Picture(TFloatRect home, TBitmap32 b, int opacity = 100) {
  storage::TProjectLayer l;
  l.home = home;
  l.opacity = opacity;
  l.bitmap = std::move(b);
  return l;
}

// A 4 x 3 canvas: a background whose record is off the canvas, a 1 x 1 opaque dot at (2, 1), and
// a text layer on top that is active.
storage::TProjectData SampleProject() {
  storage::TProjectData p;
  p.width = 4;
  p.height = 3;
  // Counts from 0 with the background first, so 2 is the text layer.
  p.active = 2;
  // The background comes first in the list. Its rectangle lies wholly outside the 4 x 3 canvas on
  // purpose, to show that flattening does not go by it.
  p.layers.push_back(Picture({9, 9, 13, 12}, Numbered(4, 3)));
  TBitmap32 dot(1, 1);
  dot.Clear(0xFF0000FFu);
  p.layers.push_back(Picture({2, 1, 3, 2}, dot, 39));
  storage::TProjectLayer t;
  t.kind = storage::TProjectLayerKind::Text;
  // Halves, quarters and eighths are exact in binary, so they print as the same short decimals in
  // the JSON.
  t.home = {0.5f, 0.25f, 40, 30};
  t.angle = -0.125f;
  t.opacity = 0;  // drawn invisibly, so the flattened picture shows the layers below
  // The colour is printed as a decimal number: 0xFF8040 is 16744512.
  t.font = {u"DejaVu Sans", 12, 0x00FF8040, 3};
  // Covers what JSON must escape, the quotes and the line break, and characters that take two,
  // three and four bytes in UTF-8. The last is a surrogate pair here and must come out as one
  // character.
  t.text = u"Say \"cheese\"\r\n\u00e9\u20ac\U0001F600";
  p.layers.push_back(t);
  return p;
}

// Success is silent, and checking both streams also catches warnings from libraries.
void ExpectNothingPrinted(const Result& r) {
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace

TEST(CliInfo, PictureAsOneJsonLine) {
  const fs::path dir = TempFolder("info_bmp");
  WriteBmp(dir / "a.bmp", Numbered(5, 3));
  const Result r = RunCli({"info", (dir / "a.bmp").string()});
  EXPECT_EQ(r.status, 0);
  // An exact comparison, so the output is one line and nothing else.
  EXPECT_EQ(r.out, "{\"type\": \"bmp\", \"width\": 5, \"height\": 3}\n");
  EXPECT_EQ(r.err, "");
}

TEST(CliInfo, ProjectWithEveryRecordField) {
  const fs::path dir = TempFolder("info_qvp");
  storage::WriteProject((dir / "p.qvp").string(), SampleProject());
  const Result r = RunCli({"info", (dir / "p.qvp").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The text layer's bitmap size depends on the fonts installed; the rest is exact.
  const std::regex want(
      R"(\{"type": "project", "width": 4, "height": 3, "version": 2, "active": 2, "layers": \[)"
      R"(\{"kind": "picture", "home": \[9, 9, 13, 12\], "angle": 0, "opacity": 100, "width": 4, "height": 3\}, )"
      R"(\{"kind": "picture", "home": \[2, 1, 3, 2\], "angle": 0, "opacity": 39, "width": 1, "height": 1\}, )"
      R"(\{"kind": "text", "home": \[0.5, 0.25, 40, 30\], "angle": -0.125, "opacity": 0, "width": [1-9][0-9]*, )"
      R"("height": [1-9][0-9]*, "text": "Say \\"cheese\\"\\u000d\\u000a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", )"
      R"("font": \{"name": "DejaVu Sans", "size": 12, "color": 16744512, "style": 3\}\}\]\}
)");
  // regex_match requires the whole output to fit, including the newline that ends the last raw
  // string. The bitmap size of the text may be any number that does not start with 0, which rules
  // out an empty bitmap.
  EXPECT_TRUE(std::regex_match(r.out, want)) << r.out;
}

TEST(CliInfo, ErrorsGoToStandardErrorWithStatusOne) {
  const fs::path dir = TempFolder("info_errors");
  // As long as a full project header, with the version byte set to 3, so it is refused for its
  // content and not for being too short to hold a header.
  std::vector<std::uint8_t> bytes(20, 0);
  bytes[3] = 3;
  std::ofstream(dir / "v3.qvp", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 20);
  std::ofstream(dir / "notes.txt") << "hello";
  struct Case {
    fs::path file;
    std::string message;
  };
  // Three stages of failure: the file cannot be opened, its content is wrong, and its type is not
  // known.
  for (const Case& c : {Case{dir / "missing.bmp", "Unable to open file: " + (dir / "missing.bmp").string()},
                        Case{dir / "v3.qvp", "Invalid file format"}, Case{dir / "notes.txt", "Unknown file type"}}) {
    const Result r = RunCli({"info", c.file.string()});
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, "") << c.file;
    EXPECT_EQ(r.err, "mugwright-cli: " + c.file.string() + ": " + c.message + "\n") << c.file;
  }
}

TEST(CliUsage, WrongArgumentsPrintUsageWithStatusTwo) {
  // Covers no command, too few names, too many names and an unknown command. The files named do
  // not exist, yet the status is 2 and not 1, so the arguments are checked before anything is
  // opened.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"info"}, {"info", "a.bmp", "b.bmp"}, {"convert", "a.bmp"}, {"convert", "a", "b", "c"}, {"frobnicate"}}) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "");
    // The usage text may follow another message, so its parts are looked for anywhere in the
    // output.
    EXPECT_NE(r.err.find("usage:\n"), std::string::npos);
    EXPECT_NE(r.err.find("  mugwright-cli convert IN OUT\n"), std::string::npos);
    EXPECT_NE(r.err.find("  mugwright-cli info FILE\n"), std::string::npos);
  }
}

TEST(CliConvert, PictureToProjectMakesABackgroundOnlyProject) {
  const fs::path dir = TempFolder("to_qvp");
  const TBitmap32 picture = Numbered(5, 3);
  WriteBmp(dir / "a.bmp", picture);
  const Result r = RunCli({"convert", (dir / "a.bmp").string(), (dir / "a.qvp").string()});
  EXPECT_EQ(r.status, 0);
  ExpectNothingPrinted(r);
  const std::string bytes = Slurp(dir / "a.qvp");
  ASSERT_GE(bytes.size(), 20u);
  // The length is given because the literal is full of zero bytes, and a string built without it
  // would stop at the first. The bytes hold version 2, one layer, a zero, width 5 and height 3,
  // each number lowest byte first.
  EXPECT_EQ(bytes.substr(0, 20), std::string("\0\0\0\2\1\0\0\0\0\0\0\0\5\0\0\0\3\0\0\0", 20));
  const storage::TProjectData p = storage::ReadProject((dir / "a.qvp").string());
  // An assertion, because the lines below index the first layer.
  ASSERT_EQ(p.layers.size(), 1u);
  EXPECT_EQ(p.layers[0].kind, storage::TProjectLayerKind::Picture);
  EXPECT_EQ(p.layers[0].home, (TFloatRect{0, 0, 5, 3}));
  EXPECT_EQ(p.layers[0].opacity, 100);
  // Alpha falls from 255 to 215 across the row, so this also shows that it survives the bitmap and
  // the project.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(p.layers[0].bitmap.Pixel(x, y), picture.Pixel(x, y));
}

TEST(CliConvert, ProjectIsFlattenedWithoutADisplay) {
  const fs::path dir = TempFolder("flatten");
  storage::WriteProject((dir / "p.qvp").string(), SampleProject());
  // No display and no platform chosen: the tool picks the offscreen one for the text layer.
  const Result r = RunCli({"convert", (dir / "p.qvp").string(), (dir / "flat.bmp").string()},
                       "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
  EXPECT_EQ(r.status, 0);
  ExpectNothingPrinted(r);
  const TBitmap32 flat = ReadBmp(dir / "flat.bmp");
  // Asserted first, so that the pixel reads below stay inside the picture.
  ASSERT_EQ(flat.Width(), 4);
  ASSERT_EQ(flat.Height(), 3);
  // The background covers the canvas whatever its record said; merged onto the empty canvas it
  // keeps its pixels. The dot at 39 % (master alpha 99) is merged over it.
  const TBitmap32 bg = Numbered(4, 3);
  EXPECT_EQ(flat.Pixel(0, 0), bg.Pixel(0, 0));
  EXPECT_EQ(flat.Pixel(3, 2), bg.Pixel(3, 2));
  // Checked apart from the exact value: it shows that the dot was drawn at all and at the place
  // its rectangle gives.
  EXPECT_NE(flat.Pixel(2, 1), bg.Pixel(2, 1));
  // 39 % of 255 is 99.45, which gives the 99 passed here. The background's alpha at this pixel is
  // 255 - 20 = 235, so the merge has to deal with a background that is not quite opaque.
  EXPECT_EQ(flat.Pixel(2, 1), gr::MergeRegEx(0xFF0000FFu, bg.Pixel(2, 1), 99));
}

TEST(CliConvert, ExtensionsWithoutAWriterWriteAndPrintNothing) {
  const fs::path dir = TempFolder("no_writer");
  WriteBmp(dir / "a.bmp", Numbered(2, 2));
  // Status 0 and silence are the expected behaviour, so a caller has to look for the file to know
  // whether anything was written.
  for (const char* name : {"a.pdf", "a.jpe", "a.kxm", "a.kxb", "a.kxj", "noextension"}) {
    const Result r = RunCli({"convert", (dir / "a.bmp").string(), (dir / name).string()});
    EXPECT_EQ(r.status, 0) << name;
    ExpectNothingPrinted(r);
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
}

// Unlike convert, whose behaviour scripts rely on, an effect never reports success for a
// picture it could not write.
TEST(CliEffect, ExtensionsWithoutAWriterAreRefused) {
  const fs::path dir = TempFolder("no_writer_effect");
  WriteBmp(dir / "a.bmp", Numbered(2, 2));
  for (const char* name : {"a.pdf", "a.jpe", "a.kxm", "noextension"}) {
    const std::string out = (dir / name).string();
    // The effect and the input are valid, so the extension of the output is the one reason to
    // refuse.
    const Result r = RunCli({"effect", "invert", (dir / "a.bmp").string(), out});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_EQ(r.out, "");
    // Here the file name follows the message, while the read and write errors of convert put it in
    // front.
    EXPECT_EQ(r.err, "mugwright-cli: Unknown file type: " + out + "\n");
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
}

TEST(CliEffect, AnUnknownNameListsTheKnownOnes) {
  const fs::path dir = TempFolder("unknown_effect");
  WriteBmp(dir / "a.bmp", Numbered(2, 2));
  const Result r = RunCli({"effect", "sepiaa", (dir / "a.bmp").string(), (dir / "b.bmp").string()});
  EXPECT_EQ(r.status, 2);
  // The rest of the line is the list, which grows with new effects, so only its start is fixed
  // here.
  EXPECT_EQ(r.err.rfind("unknown effect sepiaa (known: ", 0), 0u) << r.err;
  // A name must stand between a space and a comma or bracket. Otherwise "comic" would be found
  // inside "comic-print", and "sepia" inside the unknown name that the message repeats.
  for (const char* name : {"sepia", "comic", "comic-print", "warhol-random", "colorbalance"})
    EXPECT_TRUE(r.err.find(std::string(" ") + name + ",") != std::string::npos ||
                r.err.find(std::string(" ") + name + ")") != std::string::npos)
        << name;
}

TEST(CliConvert, ReadAndWriteErrors) {
  const fs::path dir = TempFolder("convert_errors");
  WriteBmp(dir / "a.bmp", Numbered(2, 2));
  storage::WriteProject((dir / "p.qvp").string(), SampleProject());
  const std::string project = Slurp(dir / "p.qvp");
  // The header still announces three layers, but the last record ends three bytes early, so the
  // reader runs out of data near the very end.
  std::ofstream(dir / "cut.qvp", std::ios::binary) << project.substr(0, project.size() - 3);
  struct Case {
    // The third field is the file the message must name: the input when reading fails, the output
    // when writing does.
    std::string in, out, file, message;
  };
  const std::string cut = (dir / "cut.qvp").string();
  const std::string unwritable = (dir / "no" / "such" / "folder" / "b.bmp").string();
  for (const Case& c : {Case{cut, (dir / "b.bmp").string(), cut, "Invalid file format"},
                        Case{(dir / "a.bmp").string(), unwritable, unwritable, "Unable to create file: " + unwritable}}) {
    const Result r = RunCli({"convert", c.in, c.out});
    EXPECT_EQ(r.status, 1) << c.in;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "mugwright-cli: " + c.file + ": " + c.message + "\n");
  }
  // The project that could not be read in full must not leave a picture made from its first
  // layers.
  EXPECT_FALSE(fs::exists(dir / "b.bmp"));
}
