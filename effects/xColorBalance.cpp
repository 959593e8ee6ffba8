/*
 * Adjusts a bitmap's colours through one lookup table per channel, built once per call and then
 * applied to the pixels in bands of rows. The adjustment can run in place or from a source into a
 * target, which takes on the source's size and settings before its final pixels are written. The
 * pixel pass signals nothing itself, so the public functions call Changed once the pixels are
 * done.
 */
#include "effects/xColorBalance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gr/ThreadPool.h"

namespace fx {

namespace {

// Every step depends on the channel value alone, so the whole chain is one table per channel,
// each already shifted into its place in the pixel.
struct TChannelTables {
  std::uint32_t r[256], g[256], b[256];
};

TChannelTables MakeTables(int contrast, int dR, int dG, int dB, long double gamma) {
  std::uint8_t t[256];
  t[0] = 0;
  // A gamma of 0 or less has no usable exponent and gives an all-zero table. With gamma 0.5 the
  // exponent is 2, so 128 becomes 128 * 128 / 255 = 64.25, stored as 64.
  for (int i = 1; i < 256; ++i)
    t[i] = gamma > 0 ? std::uint8_t(std::nearbyint(255 * std::pow((long double)i / 255, 1 / gamma))) : 0;
  auto clamp = [](std::int64_t c) { return std::uint8_t(std::clamp<std::int64_t>(c, 0, 255)); };
  TChannelTables l;
  for (int i = 0; i < 256; ++i) {
    const std::int64_t c = t[i];
    // Clamping before the offset affects the result: 250 at contrast 255 gives 373, held at 255,
    // and an offset of -20 then yields 235 instead of 255.
    const std::uint8_t k = clamp(c + (c - 127) * contrast / 255);
    l.r[i] = std::uint32_t(clamp(std::int64_t(k) + dR)) << 16;
    l.g[i] = std::uint32_t(clamp(std::int64_t(k) + dG)) << 8;
    l.b[i] = clamp(std::int64_t(k) + dB);
  }
  return l;
}

// src and dst may be the same bitmap, because an output pixel depends only on the input pixel at
// its own position.
void Apply(const TChannelTables& l, const gr::TBitmap32& src, gr::TBitmap32& dst) {
  const int w = src.Width();
  gr::ParallelFor(w > 0 ? src.Height() : 0, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const gr::TColor32* in = src.ScanLine(y);
      gr::TColor32* out = dst.ScanLine(y);
      for (int x = 0; x < w; ++x) {
        const gr::TColor32 p = in[x];
        out[x] = (p & 0xFF000000u) | l.r[(p >> 16) & 255] | l.g[(p >> 8) & 255] | l.b[p & 255];
      }
    }
  }, 8);
}

}  // namespace

long double GammaFromBrightness(int p) {
  return p < 0 ? ((long double)p + 100) / 100 : (6 * (long double)p + 100) / 100;
}

void AdjustColors(gr::TBitmap32& bmp, int contrast, int dR, int dG, int dB, long double gamma) {
  Apply(MakeTables(contrast, dR, dG, dB, gamma), bmp, bmp);
  bmp.Changed();
}

void AdjustColorsFrom(const gr::TBitmap32& source, gr::TBitmap32& target, int contrast, int dR, int dG, int dB,
                      long double gamma) {
  if (&source == &target) return AdjustColors(target, contrast, dR, dG, dB, gamma);
  const TChannelTables tables = MakeTables(contrast, dR, dG, dB, gamma);
  if (target.Width() != source.Width() || target.Height() != source.Height()) {
    target.Assign(source);
    Apply(tables, target, target);
  } else {
    // The settings without the pixels: copying the pixels here would be a pass of its own.
    target.BeginUpdate();
    target.SetOuterColor(source.OuterColor());
    target.SetDrawMode(source.DrawMode());
    target.SetCombineMode(source.CombineMode());
    target.SetMasterAlpha(source.MasterAlpha());
    target.SetResampler(source.Resampler());
    target.SetClipRect(source.ClipRect());
    target.EndUpdate();
    Apply(tables, source, target);
  }
  target.Changed();
}

}  // namespace fx
