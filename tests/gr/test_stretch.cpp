// The linear stretch, reducing and enlarging (each with its own order of mixing inside), against
// a plain per-pixel bilinear with the same taps and the per-pixel combine rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Blend.h"
#include "gr/PixelRuns.h"
#include "tests/TestBitmaps.h"

using namespace gr;

using mwtest::Noise;

namespace {

// Source index and weight of the second tap for destination coordinate d: pixel centres map to
// pixel centres, clamped at the edges, the weight rounded to 1/256.
detail::StretchTap Tap(int d, int d0, int dn, int s0, int sn) {
  // Enlarging 2 pixels to 4, d = 1 gives 1.5 * 2 / 4 - 0.5 = 0.25, which is tap 0 with weight 64
  // for tap 1. The first and last pixels fall outside the source centres and are clamped.
  double f = (d - d0 + 0.5) * double(sn) / dn - 0.5;
  f = std::clamp(f, 0.0, double(sn - 1));
  int i = int(f);
  unsigned w = unsigned((f - i) * 256 + 0.5);
  // A fraction such as 0.999 rounds up to 256, which is the next pixel at weight 0. The index
  // stays in range, because a fraction above zero means that i is below the last pixel.
  if (w == 256) {
    ++i;
    w = 0;
  }
  return {s0 + i, s0 + std::min(i + 1, sn - 1), w};
}

// Opaque drawing returns the sample as it is, whatever the destination, combine mode or master
// alpha.
TColor32 Combined(const TBitmap32& src, TColor32 s, TColor32 d) {
  if (src.DrawMode() == TDrawMode::dmOpaque) return s;
  return src.CombineMode() == TCombineMode::cmBlend ? BlendRegEx(s, d, src.MasterAlpha())
                                                    : MergeRegEx(s, d, src.MasterAlpha());
}

}  // namespace

TEST(LinearStretch, MatchesThePerPixelBilinearAndCombine) {
  TBitmap32 noise = Noise(97, 61, 21);
  // Opaque and clear stretches in part of the rows, so the combine's shortcuts are taken too.
  for (int y = 0; y < 61; y += 2)
    for (int x = 0; x < 97; ++x)
      noise.Pixel(x, y) = SetAlpha(noise.Pixel(x, y), x < 40 ? 255 : x < 70 ? 0 : AlphaComponent(noise.Pixel(x, y)));
  // Fully opaque pictures go straight into the destination; a picture with opaque rows between
  // translucent ones must not.
  const TBitmap32 solid = mwtest::OpaqueLayerNoise(97, 61, 24);
  TBitmap32 striped = solid;
  // The mask clears the lowest alpha bit, so 255 becomes 254 and no pixel in these rows is fully
  // opaque, while the rows between them stay solid.
  for (int y = 1; y < 61; y += 3)
    for (int x = 0; x < 97; ++x) striped.Pixel(x, y) = noise.Pixel(x, y) & 0xFEFFFFFFu;
  const TBitmap32 base = Noise(300, 220, 22);
  struct Case {
    const char* what;
    TRect dst, src, clip;
  };
  const TRect all{-1000, -1000, 1000, 1000};
  // The two axes are scaled independently, so a case may reduce one and enlarge the other:
  // "enlarge rows only" takes 97 columns to 60 but 61 rows to 200. Destinations may start at
  // negative coordinates or reach past the clip rectangle, and sources of a single row or column
  // leave no second pixel to mix with.
  const Case cases[] = {
      {"reduce both", {3, 5, 51, 33}, {0, 0, 97, 61}, all},
      {"reduce to a fifth", {0, 0, 20, 12}, {0, 0, 97, 61}, all},
      {"reduce a little, clipped", {-3, 1, 80, 53}, {0, 0, 97, 61}, {0, 4, 70, 40}},
      {"enlarge both", {-4, 2, 258, 167}, {0, 0, 97, 61}, all},
      {"enlarge five times, clipped", {-50, -60, 435, 245}, {0, 0, 97, 61}, {7, 9, 290, 200}},
      {"enlarge rows only", {0, 0, 60, 200}, {0, 0, 97, 61}, all},
      {"enlarge columns only", {0, 0, 290, 40}, {0, 0, 97, 61}, all},
      {"part of the source, enlarged", {10, 10, 170, 190}, {20, 13, 60, 41}, all},
      {"one source row", {0, 0, 150, 90}, {5, 30, 80, 31}, all},
      {"one source column", {0, 0, 70, 150}, {44, 3, 45, 58}, all},
      {"one source column, fewer rows", {5, 5, 9, 30}, {44, 3, 45, 58}, all},
  };
  const TBitmap32* pictures[] = {&noise, &solid, &striped};
  for (const TBitmap32* picture : pictures)
    for (const Case& c : cases)
      for (TDrawMode dm : {TDrawMode::dmOpaque, TDrawMode::dmBlend})
        for (TCombineMode cm : {TCombineMode::cmBlend, TCombineMode::cmMerge})
          for (unsigned master : {255u, 131u}) {
            // Opaque drawing ignores both settings, so one combination is enough. That leaves five
            // per case and picture.
            if (dm == TDrawMode::dmOpaque && (cm == TCombineMode::cmMerge || master != 255)) continue;
            SCOPED_TRACE(testing::Message() << c.what << " " << int(dm) << int(cm) << " " << master << " "
                                            << (picture == &noise ? "noise" : picture == &solid ? "solid" : "striped"));
            TBitmap32 src = *picture;
            src.SetResampler(TResamplerKind::Linear);
            src.SetDrawMode(dm);
            src.SetCombineMode(cm);
            src.SetMasterAlpha(master);
            // A fresh copy of the base each time, so that pixels outside the drawn area can be
            // compared with it as well.
            TBitmap32 dst = base;
            dst.SetClipRect(c.clip);
            src.DrawTo(dst, c.dst, c.src);
            const TRect inside = IntersectRect(c.dst, dst.ClipRect());
            for (int y = 0; y < dst.Height(); ++y)
              for (int x = 0; x < dst.Width(); ++x) {
                TColor32 want = base.Pixel(x, y);
                if (inside.Contains(x, y)) {
                  // The taps come from the whole destination rectangle, not the clipped part;
                  // clipping may hide pixels but must not shift the sampling.
                  const auto tx = Tap(x, c.dst.Left, c.dst.Width(), c.src.Left, c.src.Width());
                  const auto ty = Tap(y, c.dst.Top, c.dst.Height(), c.src.Top, c.src.Height());
                  const TColor32 s = detail::Bilinear(src.Pixel(tx.i0, ty.i0), src.Pixel(tx.i1, ty.i0),
                                                      src.Pixel(tx.i0, ty.i1), src.Pixel(tx.i1, ty.i1), tx.w, ty.w);
                  want = Combined(src, s, want);
                }
                ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
              }
          }
}

// Checks the two passes one after the other: HorizontalRow mixes neighbouring pixels into 16-bit
// sums without rounding, and VerticalRow mixes two such rows and rounds once at the end. A sum is
// at most 255 * 256 = 65280, so it fits in 16 bits.
TEST(PixelKernels, RowFirstMixingMatchesThePerChannelFormula) {
  // Every weight, channels at their extremes and at random, odd lengths for the loop tails.
  std::mt19937 rng(23);
  for (int n : {1, 2, 3, 5, 8, 37}) {
    // One pixel more than n, because a tap reads its own index and the next, and the index can be
    // n - 1.
    std::vector<TColor32> src(std::size_t(n) + 1);
    for (auto& p : src) p = rng() % 4 == 0 ? 0xFFFFFFFFu : TColor32(rng());
    for (unsigned w = 0; w <= 256; ++w) {
      std::vector<detail::PairTap> taps(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        // The weight changes along the row, so a kernel that handles several pixels together
        // cannot pass by using one weight for all of them.
        const unsigned wi = (w + unsigned(i) * 37) % 257;
        // The high half holds the weight of the right pixel and the low half that of the left one;
        // together they make 256. The index jumps about instead of rising with i.
        taps[std::size_t(i)] = {(i * 5) % n, (wi << 16) | (256 - wi)};
      }
      std::vector<std::uint16_t> h0(std::size_t(n) * 4), h1(std::size_t(n) * 4);
      detail::HorizontalRow(src.data(), taps.data(), h0.data(), n);
      for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) {
          const detail::PairTap& t = taps[std::size_t(i)];
          const unsigned tw = t.wpair >> 16;
          const unsigned want = ((src[std::size_t(t.i)] >> (8 * c)) & 255) * (256 - tw) +
                                ((src[std::size_t(t.i) + 1] >> (8 * c)) & 255) * tw;
          ASSERT_EQ(h0[std::size_t(4 * i + c)], want) << n << " " << w << " " << i;
        }
      // The second row is made up rather than computed; it stays within 0 to 65280, the range
      // HorizontalRow can produce, with about a third at the top.
      for (auto& v : h1) v = rng() % 3 == 0 ? 65280 : std::uint16_t(rng() % 65281);
      std::vector<TColor32> out(static_cast<std::size_t>(n));
      detail::VerticalRow(h0.data(), h1.data(), w, out.data(), n);
      for (int i = 0; i < n; ++i) {
        TColor32 want = 0;
        for (int c = 0; c < 4; ++c)
          want |= ((unsigned(h0[std::size_t(4 * i + c)]) * (256 - w) + unsigned(h1[std::size_t(4 * i + c)]) * w + 32768) >> 16)
                  << (8 * c);
        ASSERT_EQ(out[std::size_t(i)], want) << n << " " << w << " " << i;
      }
    }
  }
}

// BilinearRow mixes both directions in one call, with one vertical weight for the row and a
// horizontal weight per pixel. It has to equal the single-pixel Bilinear bit for bit.
TEST(PixelKernels, NeighbourPairMixingMatchesBilinear) {
  std::mt19937 rng(29);
  for (int n : {1, 3, 4, 7, 33}) {
    std::vector<TColor32> r0(std::size_t(n) * 2 + 1), r1(r0.size());
    for (auto* r : {&r0, &r1})
      for (auto& p : *r) p = rng() % 4 == 0 ? (rng() % 2 ? 0xFFFFFFFFu : 0u) : TColor32(rng());
    for (unsigned wy = 0; wy <= 256; ++wy) {
      std::vector<detail::PairTap> taps(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) {
        // 257 is prime, so as wy runs from 0 to 256 each column meets every horizontal weight
        // once.
        const unsigned w = (wy * 7 + unsigned(i) * 41) % 257;
        // Starting at even indices gives each output pixel its own pair of neighbours; the last
        // pair ends at 2n - 1, inside the row.
        taps[std::size_t(i)] = {2 * i, (w << 16) | (256 - w)};
      }
      std::vector<TColor32> out(static_cast<std::size_t>(n));
      detail::BilinearRow(r0.data(), r1.data(), taps.data(), wy, out.data(), n);
      for (int i = 0; i < n; ++i) {
        const int k = taps[std::size_t(i)].i;
        const unsigned wx = taps[std::size_t(i)].wpair >> 16;
        ASSERT_EQ(out[std::size_t(i)], detail::Bilinear(r0[std::size_t(k)], r0[std::size_t(k) + 1], r1[std::size_t(k)],
                                                        r1[std::size_t(k) + 1], wx, wy))
            << n << " " << wy << " " << i;
      }
    }
  }
}
