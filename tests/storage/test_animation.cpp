// Animated GIF, SWF and WebP as written, read back by giflib, libwebp's demuxer, ImageMagick's
// identify, ffprobe and a tag walk of our own.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <webp/demux.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "storage/Animation.h"
#include "storage/SwfWriter.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using gr::TBitmap32;

namespace {

// A photo of the fixtures, cut to w × h from (x, y), as a keyed frame.
TBitmap32 PhotoFrame(const std::string& name, int x, int y, int w, int h) {
  TBitmap32 photo;
  LoadFromImageFile(photo, mwtest::Fixture(name));
  TBitmap32 frame(w, h);
  // Each row is copied straight from the photo's scan line with no bounds test, so x + w and y + h
  // must stay within the photo.
  for (int row = 0; row < h; ++row) std::copy_n(photo.ScanLine(y + row) + x, w, frame.ScanLine(row));
  // Keying comes last, so the returned frame already has the opaque pixels a writer is given and
  // can be compared directly with what is read back.
  KeyAnimationFrame(frame);
  return frame;
}

// Frame i starts 40 pixels further right and 30 further down than the one before, so neighbours
// differ. With the default size, frame 4 covers x 160 to 255 and y 120 to 183 of the 512 x 512
// photo; a larger count or size must still fit.
std::vector<TBitmap32> Frames(int count, int w = 96, int h = 64) {
  std::vector<TBitmap32> frames;
  for (int i = 0; i < count; ++i) frames.push_back(PhotoFrame("astronaut.png", 40 * i, 30 * i, w, h));
  return frames;
}

// Standard output of a shell command, or "" when it could not run.
std::string Shell(const std::string& command) {
  // The exit status is dropped when pclose runs as the deleter, so a failing command shows only
  // through its text. Callers that compare the output add 2>&1, which makes an error message break
  // the comparison.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "";
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// The shell prints a path or name for a command it finds and nothing otherwise, so empty output
// means the tool is absent. The name goes into the command unquoted and has to be a plain word.
bool HaveTool(const std::string& name) { return !Shell("command -v " + name + " 2>/dev/null").empty(); }

// Holds a giflib handle with the whole file decoded: the constructor slurps every image into
// SavedImages and the destructor closes the handle, which frees them. References to a SavedImage
// must not outlive the object.
struct Gif {
  GifFileType* gif = nullptr;
  explicit Gif(const std::string& path) {
    int error = 0;
    gif = DGifOpenFileName(path.c_str(), &error);
    if (gif && DGifSlurp(gif) != GIF_OK) throw std::runtime_error("giflib could not read the file");
    if (!gif) throw std::runtime_error("giflib could not open the file");
  }
  ~Gif() {
    int e;
    DGifCloseFile(gif, &e);
  }
  GraphicsControlBlock Control(int i) const {
    GraphicsControlBlock gcb{};
    // giflib looks through the extension blocks saved with image i. A frame without a graphic
    // control block throws, so a caller never tests the zeroed structure by mistake.
    if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK) throw std::runtime_error("no graphic control");
    return gcb;
  }
  // The loop count of the Netscape extension on frame i, or -1.
  int LoopCount(int i) const {
    const SavedImage& image = gif->SavedImages[i];
    // The loop count spans two neighbouring blocks, the 11-byte application name and then a 3-byte
    // data block, so the search stops one short of the end. Data bytes 1, 0, 0 give 0, which means
    // endless, and 1, 1, 0 give 1.
    for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
      const ExtensionBlock& app = image.ExtensionBlocks[b];
      const ExtensionBlock& data = image.ExtensionBlocks[b + 1];
      if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
          std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1)
        return data.Bytes[1] | (data.Bytes[2] << 8);
    }
    return -1;
  }
};

// Mean distance per channel between a frame and GIF image i decoded through its colour map.
double GifError(const Gif& g, int i, const TBitmap32& frame) {
  const SavedImage& image = g.gif->SavedImages[i];
  // This is the image's own colour map, not the screen's. giflib leaves it null for an image
  // without a local map, so a frame must have one before it can be measured.
  const ColorMapObject* map = image.ImageDesc.ColorMap;
  double sum = 0;
  for (int y = 0; y < frame.Height(); ++y)
    for (int x = 0; x < frame.Width(); ++x) {
      // The raster holds one index per pixel, row after row. The frame's width serves as the
      // stride, so image i must be as wide as the frame or the rows would slip.
      const GifColorType c = map->Colors[image.RasterBits[std::size_t(y) * frame.Width() + x]];
      const gr::TColor32 p = frame.ScanLine(y)[x];
      sum += std::abs(int(c.Red) - int(gr::RedComponent(p))) + std::abs(int(c.Green) - int(gr::GreenComponent(p))) +
             std::abs(int(c.Blue) - int(gr::BlueComponent(p)));
    }
  return sum / (3.0 * frame.Width() * frame.Height());
}

}  // namespace

TEST(AnimationFrame, TransparentPixelsTakeTheKeyAndEveryPixelTurnsOpaque) {
  TBitmap32 b(3, 1);
  b.ScanLine(0)[0] = 0x00123456u;  // fully transparent: its colour goes
  b.ScanLine(0)[1] = 0x01123456u;  // nearly transparent: keeps its colour
  b.ScanLine(0)[2] = 0xFF000000u;
  KeyAnimationFrame(b);
  EXPECT_EQ(b.ScanLine(0)[0], 0xFFFBFCFDu);
  EXPECT_EQ(b.ScanLine(0)[1], 0xFF123456u);
  EXPECT_EQ(b.ScanLine(0)[2], 0xFF000000u);
  // The key colour exists both as a 32-bit pixel and as a window colour. Changing one constant
  // without the other breaks this line.
  EXPECT_EQ(gr::Color32ToWinColor(clAnimationKey32), clAnimationKey);
}

TEST(AnimationGif, DelayIsHundredthsRoundedHalfToEven) {
  // Only 8 frames a second lands on a half: 100 / 8 = 12.5 goes to the even 12, where rounding
  // half up would give 13. The others are plain roundings, such as 100 / 7 = 14.29 to 14.
  const std::pair<int, int> cases[] = {{1, 100}, {30, 3}, {7, 14}, {8, 12}, {3, 33}, {24, 4}};
  for (auto [fps, delay] : cases) EXPECT_EQ(GifFrameDelay(fps), delay) << fps;
}

// One save setting and what it should leave in the file: the delay in hundredths of a second, and
// a loop count of 0 for a looping animation or 1 for one that plays once.
struct GifCase {
  int fps, frames;
  bool loop;
  int delay, loopCount;
};

class AnimationGifFile : public ::testing::TestWithParam<GifCase> {};

TEST_P(AnimationGifFile, ReadsBackFrameByFrame) {
  const GifCase c = GetParam();
  TempDir dir;
  const std::string path = dir / "a.gif";
  std::vector<TBitmap32> frames = Frames(c.frames);
  // The single-frame case has no frame 1 to replace. In the others a 120 x 80 frame among 96 x 64
  // ones shows that the screen takes the largest size while each image keeps its own.
  if (c.frames > 1) frames[1] = PhotoFrame("chelsea.png", 0, 0, 120, 80);  // the screen grows to it
  SaveAnimationGif(frames, {c.fps, c.loop}, path);

  Gif g(path);
  // The count is asserted, not just expected, because the loop below indexes SavedImages up to
  // c.frames.
  ASSERT_EQ(g.gif->ImageCount, c.frames);
  EXPECT_EQ(g.gif->SWidth, c.frames > 1 ? 120 : 96);
  EXPECT_EQ(g.gif->SHeight, c.frames > 1 ? 80 : 64);
  EXPECT_EQ(g.LoopCount(0), c.loopCount);
  for (int i = 0; i < c.frames; ++i) {
    const SavedImage& image = g.gif->SavedImages[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(image.ImageDesc.Width, frames[i].Width());
    EXPECT_EQ(image.ImageDesc.Height, frames[i].Height());
    ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
    EXPECT_LT(GifError(g, i, frames[i]), 6.0);  // a photo, reduced to 256 colours
    // The loop extension belongs to the file as a whole and may sit only on the first image.
    if (i > 0) EXPECT_EQ(g.LoopCount(i), -1);
    const GraphicsControlBlock gcb = g.Control(i);
    EXPECT_EQ(gcb.DelayTime, c.delay);
    // From the second frame on, the transparent index must be the one used by the bottom-left
    // pixel. In a 96 x 64 frame that is raster position 63 * 96 = 6048; in the 120 x 80 one it is
    // 79 * 120 = 9480.
    const int bottomLeft = image.RasterBits[std::size_t(image.ImageDesc.Height - 1) * image.ImageDesc.Width];
    EXPECT_EQ(gcb.TransparentColor, i == 0 ? NO_TRANSPARENT_COLOR : bottomLeft);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, AnimationGifFile,
                         ::testing::Values(GifCase{1, 3, true, 100, 0}, GifCase{30, 1, false, 3, 1},
                                           GifCase{7, 2, false, 14, 1}, GifCase{7, 4, true, 14, 0}));

TEST(AnimationGif, FewColoursStayExact) {
  TBitmap32 a(4, 2), b(4, 2);
  a.Clear(0x00000000u);  // all transparent: the key colour alone
  b.Clear(0xFF102030u);
  // The red pixel is at the end of the top row, away from the bottom-left corner that decides
  // which index becomes transparent.
  b.ScanLine(0)[3] = 0xFFFF0000u;
  KeyAnimationFrame(a);
  TempDir dir;
  SaveAnimationGif({a, b}, {2, true}, dir / "few.gif");
  Gif g(dir / "few.gif");
  ASSERT_EQ(g.gif->ImageCount, 2);
  EXPECT_EQ(GifError(g, 0, a), 0.0);
  EXPECT_EQ(GifError(g, 1, b), 0.0);
  const SavedImage& second = g.gif->SavedImages[1];
  // With four pixels to a row, raster position 4 is the start of row 1, the bottom-left corner,
  // and position 3 is the red pixel.
  EXPECT_EQ(g.Control(1).TransparentColor, second.RasterBits[4]);
  EXPECT_NE(second.RasterBits[3], second.RasterBits[4]);  // the red pixel stays visible
}

TEST(AnimationGif, IdentifySeesEveryFrame) {
  if (!HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir dir;
  SaveAnimationGif(Frames(5), {4, true}, dir / "five.gif");
  // identify prints one line per frame, and %n repeats the frame total on each, hence five lines
  // starting with 5. The delay %T is 100 / 4 = 25 hundredths.
  EXPECT_EQ(Shell("identify -format '%n %wx%h %T\\n' '" + dir / "five.gif" + "' 2>&1"),
            "5 96x64 25\n5 96x64 25\n5 96x64 25\n5 96x64 25\n5 96x64 25\n");
}

TEST(AnimationGif, AFailedSaveKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir / "keep.gif";
  codecs_test::WriteBytes(path, {'o', 'l', 'd'});
  std::vector<TBitmap32> frames = Frames(2);
  // The empty picture comes after two good frames, so the save fails with part of its input
  // usable. The old bytes must survive that as well.
  frames.push_back(TBitmap32());
  EXPECT_THROW(SaveAnimationGif(frames, {1, false}, path), std::runtime_error);
  EXPECT_EQ(ReadBytes(path), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

// ------------------------------------------------------------------------------------- SWF

namespace {

// One tag with its header removed; the body starts at the first byte after the length.
struct SwfTag {
  unsigned code;
  std::vector<std::uint8_t> body;
};

struct Swf {
  std::string signature;
  int version = 0;
  std::uint32_t length = 0;
  std::int64_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  double rate = 0;
  int frameCount = 0;
  std::vector<SwfTag> tags;
};

// Reads fields most significant bit first.
struct BitReader {
  const std::vector<std::uint8_t>& d;
  std::size_t bit;
  std::uint32_t U(int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++bit) v = (v << 1) | ((d.at(bit / 8) >> (7 - bit % 8)) & 1);
    return v;
  }
  std::int64_t S(int n) {
    const std::uint32_t v = U(n);
    // Two's complement in n bits: with n = 5, the bits 11111 read as 31 and become 31 - 32 = -1.
    // The test for n comes first because a zero-width field would otherwise shift by -1.
    return n && (v >> (n - 1)) ? std::int64_t(v) - (std::int64_t(1) << n) : std::int64_t(v);
  }
};

// Parses an uncompressed movie from front to back: eight fixed bytes, the bit-packed stage
// rectangle, rate and frame count, then tags up to the end tag. The first eight bytes are read
// unchecked, so shorter input is not allowed.
Swf WalkSwf(const std::vector<std::uint8_t>& d) {
  Swf s;
  s.signature.assign(d.begin(), d.begin() + 3);
  s.version = d[3];
  s.length = d[4] | (d[5] << 8) | (d[6] << 16) | (std::uint32_t(d[7]) << 24);
  BitReader r{d, 64};
  const int n = int(r.U(5));
  s.xMin = r.S(n), s.xMax = r.S(n), s.yMin = r.S(n), s.yMax = r.S(n);
  // The rectangle ends in the middle of a byte, and the next field starts on a whole one. With
  // 13-bit sides it takes 5 + 4 * 13 = 57 bits from bit 64, so 121 rounds up to byte 16.
  std::size_t pos = (r.bit + 7) / 8;
  // The rate is 8.8 fixed point with the fraction byte first: bytes 0 and 12 give 12.0.
  s.rate = d[pos] / 256.0 + d[pos + 1];
  s.frameCount = d[pos + 2] | (d[pos + 3] << 8);
  pos += 4;
  for (;;) {
    const unsigned header = d.at(pos) | (d.at(pos + 1) << 8);
    pos += 2;
    // The low six bits hold the length and the upper ten the code. A length of 0x3F is a marker
    // that the real length follows in four bytes.
    std::size_t length = header & 0x3F;
    if (length == 0x3F) {
      length = d.at(pos) | (d.at(pos + 1) << 8) | (d.at(pos + 2) << 16) | (std::size_t(d.at(pos + 3)) << 24);
      pos += 4;
    }
    if (pos + length > d.size()) throw std::runtime_error("tag runs past the end");
    s.tags.push_back({header >> 6, std::vector<std::uint8_t>(d.begin() + pos, d.begin() + pos + length)});
    pos += length;
    if (header >> 6 == 0) break;
  }
  // The end tag has to finish exactly at the last byte, so stray data after it is an error too.
  if (pos != d.size()) throw std::runtime_error("bytes after the end tag");
  return s;
}

int Count(const Swf& s, unsigned code) {
  return int(std::count_if(s.tags.begin(), s.tags.end(), [&](const SwfTag& t) { return t.code == code; }));
}

}  // namespace

TEST(AnimationSwf, HeaderAndTagsDescribeTheMovie) {
  TempDir dir;
  const std::string path = dir / "movie.swf";
  std::vector<TBitmap32> frames = Frames(3);
  frames[2] = PhotoFrame("coffee.png", 0, 0, 130, 50);  // widest, not tallest
  SaveAnimationSwf(frames, {12, false}, path);

  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  const Swf s = WalkSwf(bytes);
  EXPECT_EQ(s.signature, "FWS");
  EXPECT_GE(s.version, 6);
  EXPECT_EQ(s.length, bytes.size());
  EXPECT_EQ(s.xMin, 0);
  EXPECT_EQ(s.yMin, 0);
  // Stage sides are in twentieths of a pixel. The width comes from the coffee frame (130) and the
  // height from the other two (64), so the stage is the maximum of each side separately.
  EXPECT_EQ(s.xMax, 130 * 20);
  EXPECT_EQ(s.yMax, 64 * 20);
  EXPECT_EQ(s.rate, 12.0);
  EXPECT_EQ(s.frameCount, 3);
  EXPECT_EQ(Count(s, 1), 3);   // ShowFrame
  EXPECT_EQ(Count(s, 21), 3);  // DefineBitsJPEG2
  EXPECT_EQ(Count(s, 26), 3);  // PlaceObject2
  // Every frame places a shape of its own bitmap before it is shown.
  std::vector<unsigned> shown;
  unsigned placed = 0;
  for (const SwfTag& t : s.tags) {
    // The character id sits after one flag byte and a two-byte depth. The last id placed before a
    // ShowFrame is what that frame shows, so a missing placement would repeat the previous id.
    if (t.code == 26) placed = t.body.at(3) | (t.body.at(4) << 8);
    if (t.code == 1) shown.push_back(placed);
  }
  EXPECT_EQ(shown, (std::vector<unsigned>{2, 4, 6}));
  // The JPEG files stay beside the movie and are the bitmaps it holds.
  int jpeg = 0;
  for (const SwfTag& t : s.tags)
    if (t.code == 21) {
      ++jpeg;
      // The numbered files count from 1: movie.swf_1_, movie.swf_2_ and so on.
      const std::vector<std::uint8_t> file = ReadBytes(path + "_" + std::to_string(jpeg) + "_");
      // The tag body opens with the bitmap's two-byte character id; the JPEG itself starts after
      // it.
      EXPECT_EQ(std::vector<std::uint8_t>(t.body.begin() + 2, t.body.end()), file) << jpeg;
    }
}

TEST(AnimationSwf, FfprobeReadsStageAndFrameRate) {
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string path = dir / "probe.swf";
  SaveAnimationSwf(Frames(4), {5, true}, path);
  EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate -of csv=p=0 '" + path +
                "' 2>&1"),
            "mjpeg,96,64,5/1\n");
}

TEST(AnimationSwf, WriterRefusesWhatIsNotAJpeg) {
  const std::vector<std::vector<std::uint8_t>> notJpeg = {{'B', 'M', 0, 0, 0, 0}};
  EXPECT_EQ(mwtest::ErrorOf([&] { BuildSwfMovie(1, 10, 10, notJpeg); }), "Invalid file format");
  TempDir dir;
  // A missing numbered frame: the movie is not written.
  EXPECT_EQ(mwtest::ErrorOf([&] { cp_SWF(1, 1, 10, 10, dir / "none.swf"); }),
            "Unable to open file: " + dir / "none.swf_1_");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.swf"));
}

TEST(AnimationSwf, JpegSizeFromItsFrameHeader) {
  int w = 0, h = 0;
  EXPECT_TRUE(JpegSize(ReadBytes(mwtest::Fixture("rocket.jpg")), w, h));
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 427);
  // Start of image, a scan header and end of image: the scan arrives before any frame header, so
  // there is no size to report.
  const std::vector<std::uint8_t> noFrame = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
  EXPECT_FALSE(JpegSize(noFrame, w, h));
  std::vector<std::uint8_t> cut = ReadBytes(mwtest::Fixture("rocket.jpg"));
  cut.resize(30);
  EXPECT_FALSE(JpegSize(cut, w, h));
}

// ------------------------------------------------------------------------------------- WebP

TEST(AnimationWebp, DemuxerReadsFramesTimingAndLoop) {
  struct Case {
    int fps;
    bool loop;
    int loopCount;
    std::vector<int> ends;  // each frame's end time in milliseconds
  };
  // End times are rounded from the running total, not summed from rounded delays: 2000 / 3 gives
  // 667 and the last frame ends at 1000, where three delays of 333 would end at 999.
  const Case cases[] = {{3, true, 0, {333, 667, 1000}}, {1, false, 1, {1000, 2000, 3000}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    TempDir dir;
    std::vector<TBitmap32> frames = Frames(3);
    frames[1] = PhotoFrame("chelsea.png", 0, 0, 120, 80);
    SaveAnimationWebp(frames, {c.fps, c.loop}, dir / "a.webp");
    const std::vector<std::uint8_t> bytes = ReadBytes(dir / "a.webp");
    // WebPData only points at the vector, so bytes is declared before the decoder and is destroyed
    // after it.
    WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    // The blue, green, red, alpha byte order lets the output be read as TColor32 below.
    options.color_mode = MODE_BGRA;
    std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> decoder(WebPAnimDecoderNew(&data, &options),
                                                                          WebPAnimDecoderDelete);
    ASSERT_TRUE(decoder);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder.get(), &info));
    EXPECT_EQ(info.canvas_width, 120u);
    EXPECT_EQ(info.canvas_height, 80u);
    EXPECT_EQ(info.frame_count, 3u);
    EXPECT_EQ(int(info.loop_count), c.loopCount);
    std::vector<int> ends;
    double error = 0;
    for (std::size_t i = 0; WebPAnimDecoderHasMoreFrames(decoder.get()); ++i) {
      std::uint8_t* pixels = nullptr;
      int timestamp = 0;
      ASSERT_TRUE(WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp));
      ends.push_back(timestamp);
      // Only frame 1 fills the 120 x 80 canvas. The decoder returns whole canvases, so the smaller
      // frames could not be compared by a single running index.
      if (i == 1) {  // the full-size frame, lossy but close
        const auto* p = reinterpret_cast<const gr::TColor32*>(pixels);
        for (int k = 0; k < 120 * 80; ++k)
          error += std::abs(int(gr::GreenComponent(p[k])) - int(gr::GreenComponent(frames[1].Bits()[k])));
        error /= 120 * 80;
      }
    }
    EXPECT_EQ(ends, c.ends);
    EXPECT_LT(error, 8.0);
  }
}

TEST(Animation, ExtensionChoosesTheWriter) {
  TempDir dir;
  const std::vector<TBitmap32> frames = Frames(2);
  struct Case {
    std::string name;
    bool written;
    std::string magic;
  };
  const Case cases[] = {{"a.GIF", true, "GIF89a"}, {"b.Swf", true, "FWS"}, {"c.webp", true, "RIFF"},
                        {"d.png", false, ""},      {"e", false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SaveAnimation(frames, {2, false}, dir / c.name), c.written);
    EXPECT_EQ(std::filesystem::exists(dir / c.name), c.written);
    if (c.written) {
      const std::vector<std::uint8_t> b = ReadBytes(dir / c.name);
      EXPECT_EQ(std::string(b.begin(), b.begin() + c.magic.size()), c.magic);
    }
  }
  // An empty list is turned down by the return value even though the extension is known, and
  // leaves no file behind.
  EXPECT_FALSE(SaveAnimation({}, {2, false}, dir / "empty.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.gif"));
}
