// Every row-parallel kernel, of the imaging platform and of the effects, gives the same bytes
// on one thread as on eight.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "effects/grComic.h"
#include "effects/xColorBalance.h"
#include "effects/xComicEffect.h"
#include "effects/xComicPrint.h"
#include "effects/xImageEffects.h"
#include "effects/xImageFilters.h"
#include "effects/xWarhol.h"
#include "gr/ThreadPool.h"
#include "gr/Transforms.h"
#include "tests/TestBitmaps.h"

using gr::TBitmap32;
using gr::TCombineMode;
using gr::TDrawMode;
using gr::TRect;
using gr::TResamplerKind;

namespace {

// 323 rows: not a multiple of the halftone cell (7), so the last cell row is padded.
const TBitmap32& Picture() {
  // The bitmap is built on the first call and then shared. The reference is const, so a kernel
  // that writes in place has to work on a copy, or later rows would start from altered pixels.
  static const TBitmap32 pic = mwtest::Noisy(301, 323, 11);
  return pic;
}

// One line of the kernel table. The test calls run twice with the same input, once per thread
// count, so run must leave that input alone and must give the same result each time; anything
// random inside it is seeded afresh on each call.
struct Row {
  std::string name;
  std::function<TBitmap32(const TBitmap32& pic)> run;
  // The kernel's input when not the picture.
  std::function<TBitmap32()> input = nullptr;
};

// The picture at half contrast, for the kernels that stretch the range.
TBitmap32 Dull() {
  TBitmap32 b = Picture();
  // The alpha byte is kept and each colour channel is halved. Shifting the whole word also moves
  // the low bit of each byte into the top of the byte below, and the 0x7F7F7F mask removes it:
  // 0xFF804020 shifts to 0x7FC02010, is masked to 0x402010 and ends as 0xFF402010.
  for (int i = 0; i < b.Width() * b.Height(); ++i) b.Bits()[i] = (b.Bits()[i] & 0xFF000000u) | ((b.Bits()[i] >> 1) & 0x7F7F7Fu);
  return b;
}

// An in-place kernel on a copy of the picture.
Row InPlace(std::string name, std::function<void(TBitmap32&)> kernel) {
  // The closure owns a copy of the kernel because it runs long after this function has returned.
  return {std::move(name), [kernel](const TBitmap32& pic) {
            TBitmap32 b = pic;
            kernel(b);
            return b;
          }};
}

// Builds a source that carries its own draw mode, combine mode, resampler and master alpha, which
// is why the DrawTo and Transform calls below pass none of them. The pixels come from fixed
// arguments, so building it again inside each run changes nothing.
TBitmap32 Drawn(TDrawMode dm, TCombineMode cm, TResamplerKind rs) {
  TBitmap32 b = mwtest::Noise(300, 250, 6);
  b.SetDrawMode(dm);
  b.SetCombineMode(cm);
  b.SetResampler(rs);
  b.SetMasterAlpha(200);
  return b;
}

Row DrawTo(std::string name, TDrawMode dm, TCombineMode cm, TResamplerKind rs, TRect dst) {
  // Everything is captured by value, since the row outlives these parameters.
  return InPlace(std::move(name), [=](TBitmap32& b) { Drawn(dm, cm, rs).DrawTo(b, dst); });
}

Row Affine(std::string name, TResamplerKind rs) {
  return InPlace(std::move(name), [rs](TBitmap32& b) {
    const TBitmap32 src = Drawn(TDrawMode::dmBlend, TCombineMode::cmMerge, rs);
    gr::TAffineTransformation t;
    t.SetSrcRect(gr::TFloatRect{0, 0, 300, 250});
    // The calls accumulate, so their order is part of the case: a turn about the middle of the 300
    // by 250 source, then the scaling, then the shift.
    t.Rotate(150.5, 125.5, 30);
    t.Scale(1.3, 0.9);
    t.Translate(20, 40);
    gr::Transform(b, src, t);
  });
}

Row Remap(std::string name, TResamplerKind rs) {
  return InPlace(std::move(name), [rs](TBitmap32& b) {
    const TBitmap32 src = Drawn(TDrawMode::dmBlend, TCombineMode::cmMerge, rs);
    gr::TRemapTransformation t;
    t.VectorMap().SetSize(257, 190);
    // The generator is seeded inside the kernel, so the run on one thread and the run on eight get
    // the same map.
    std::mt19937 rng(22);
    // Each coordinate is a 16.16 fixed-point offset from -6 up to just below 6 pixels: the
    // remainder lies in 0 to 786431, and 393216 is taken off. The braces guarantee that X is drawn
    // before Y.
    for (int y = 0; y < 190; ++y)
      for (int x = 0; x < 257; ++x)
        t.VectorMap().At(x, y) = gr::TFixedPoint{gr::TFixed(rng() % (12 << 16)) - (6 << 16),
                                                 gr::TFixed(rng() % (12 << 16)) - (6 << 16)};
    gr::Transform(b, src, t, TRect{5, 3, 250, 188});
  });
}

// The layer after the auto template's features and one twirl tick, opaque and linearly
// resampled as document layers are.
TBitmap32 Distorted(const TBitmap32& pic, effects::TDistortionStroke& s) {
  // The stroke is passed in by the caller so that its brush map can still be read after the
  // picture is done. The brush has to be set before the button goes down, and the tick acts on the
  // stroke begun by that press.
  TBitmap32 b = pic;
  for (int i = 0; i < b.Width() * b.Height(); ++i) b.Bits()[i] |= 0xFF000000u;
  b.SetResampler(TResamplerKind::Linear);
  effects::CreateAutoFaceFeatureTemplates()[7]->Apply(b, effects::AutoMapEvent(TRect{40, 30, 260, 300}));
  s.UpdateBrush(effects::ToolTwirl, 150, 40, true);
  s.MouseDown(b, true, false, gr::TPoint{150, 160});
  s.TimerTick(b);
  return b;
}

// The vectors of a map as pixels, x and y side by side.
TBitmap32 MapPixels(const gr::TVectorMap& m) {
  // Each vector takes two neighbouring pixels, so the one at x = 3 fills columns 6 and 7. The
  // coordinates are stored unscaled, so even a difference in the lowest bit shows up.
  TBitmap32 b(2 * m.Width(), m.Height());
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x) {
      b.Pixel(2 * x, y) = gr::TColor32(m.At(x, y).X);
      b.Pixel(2 * x + 1, y) = gr::TColor32(m.At(x, y).Y);
    }
  return b;
}

std::vector<Row> Rows() {
  using D = TDrawMode;
  using C = TCombineMode;
  using R = TResamplerKind;
  // The first two targets measure 300 by 250, the source's own size, and stick out 7 columns to
  // the left. The 507 by 400 target enlarges and overruns the picture at the top, right and
  // bottom, while the 201 by 87 one reduces.
  std::vector<Row> rows = {
      DrawTo("DrawTo blend merge, offset", D::dmBlend, C::cmMerge, R::Nearest, {-7, 11, 293, 261}),
      DrawTo("DrawTo blend blend, offset", D::dmBlend, C::cmBlend, R::Nearest, {-7, 11, 293, 261}),
      DrawTo("DrawTo opaque, nearest enlarged", D::dmOpaque, C::cmBlend, R::Nearest, {3, -20, 510, 380}),
      DrawTo("DrawTo blend merge, linear enlarged", D::dmBlend, C::cmMerge, R::Linear, {3, -20, 510, 380}),
      DrawTo("DrawTo opaque, linear reduced", D::dmOpaque, C::cmBlend, R::Linear, {10, 10, 211, 97}),
      DrawTo("DrawTo blend blend, nearest reduced", D::dmBlend, C::cmBlend, R::Nearest, {10, 10, 211, 97}),
      Affine("affine nearest", R::Nearest),
      Affine("affine linear", R::Linear),
      Remap("remap nearest", R::Nearest),
      Remap("remap linear", R::Linear),
      InPlace("sepia", [](TBitmap32& b) { fx::SepiaTone(b, 21); }),
      InPlace("grayscale", fx::GrayscaleImage),
      InPlace("invert", fx::InvertImage),
      InPlace("emboss", fx::EmbossImage),
      InPlace("colour balance", [](TBitmap32& b) { fx::AdjustColors(b, 40, 3, -9, 20, fx::GammaFromBrightness(30)); }),
      {"comic filter", [](const TBitmap32& pic) {
         TBitmap32 b = pic;
         fx::ApplyComicFilter(b, pic, 44, 6, 4, 21);
         return b;
       }},
      {"posterize", [](const TBitmap32& pic) {
         TBitmap32 b;
         fx::PosterizeImage(pic, b);
         return b;
       }},
      {"pop-art", [](const TBitmap32& pic) {
         TBitmap32 b;
         fx::PaintWarhol(pic, b, 0, 5);
         return b;
       }},
      InPlace("gaussian blur", [](TBitmap32& b) { effects::TGausianBlur().Effect(b); }),
      InPlace("prewitt edges", [](TBitmap32& b) { effects::TPrevittEdges().Effect(b); }),
      {"auto levels", InPlace("", effects::AutoLevels).run, Dull},
      InPlace("log brightness", [](TBitmap32& b) { effects::LogBrightness(b, 10, 148); }),
      InPlace("halftone in place", [](TBitmap32& b) { effects::THalftoneEffect(gr::clWhite32, 7).Halftone(b); }),
      {"halftone into", [](const TBitmap32& pic) {
         // This target gets its size before the call, whereas posterize and pop-art above are
         // handed an empty bitmap.
         TBitmap32 b(pic.Width(), pic.Height());
         effects::THalftoneEffect(gr::clWhite32, 7).HalftoneInto(pic, b, nullptr);
         return b;
       }},
      {"distortion template and twirl", [](const TBitmap32& pic) {
         effects::TDistortionStroke s;
         return Distorted(pic, s);
       }},
      {"twirl brush map", [](const TBitmap32& pic) {
         effects::TDistortionStroke s;
         // The returned picture is dropped; the call is made for the map it leaves in the stroke.
         Distorted(pic, s);
         return MapPixels(s.BrushMap(effects::TBrushToolMode::btmRight));
       }},
  };
  for (int p = 0; p < 6; ++p)
    rows.push_back(InPlace("stamp preset " + std::to_string(p), [p](TBitmap32& b) {
      effects::StampImage(b, effects::kStampPresets[p]);
    }));
  return rows;
}

TBitmap32 RunOn(int threads, const Row& row, const TBitmap32& input) {
  // The thread count is a setting shared by all callers, so it is put back to 0 before returning
  // and does not carry over into the next test.
  gr::SetThreadCount(threads);
  TBitmap32 out = row.run(input);
  gr::SetThreadCount(0);
  return out;
}

}  // namespace

TEST(Threads, EveryKernelGivesTheSameBytesOnOneAndEightThreads) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    const TBitmap32 input = row.input ? row.input() : Picture();
    const TBitmap32 one = RunOn(1, row, input), eight = RunOn(8, row, input);
    EXPECT_TRUE(mwtest::EqualBitmaps(one, eight));
    // Without this check a kernel that returned its input untouched would pass the comparison
    // above on any number of threads.
    EXPECT_FALSE(mwtest::SameBytes(one, input));  // the kernel did something
  }
}
