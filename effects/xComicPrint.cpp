#include "effects/xComicPrint.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "effects/xColorQuantization.h"
#include "gr/ThreadPool.h"
#include "gr/TargetClones.h"

namespace effects {

// ---- THalftoneEffect

THalftoneEffect::THalftoneEffect(TColor32 paperColor, int halftoneCellSize)
    : FPaperColor(paperColor), FHalftoneCellSize(std::clamp(halftoneCellSize, 2, 50)) {}

namespace {

// Number of ink pixels for a channel's deficit against the paper.
int InkCount(int sum, int paper, int area) {
  if (paper == 0) return area;
  const int deficit = std::max(area * paper - sum, 0);
  return std::min(deficit / paper, area);
}

// ceil(sqrt(count)) for every count of a cell.
std::vector<int> SquareSides(int area) {
  std::vector<int> sides(std::size_t(area) + 1);
  for (int s = 0, count = 0; count <= area; ++count) {
    while (s * s < count) ++s;
    sides[std::size_t(count)] = s;
  }
  return sides;
}

// ANDs mask into count pixels of a square of the given side starting at (x, y), row by row.
void InkSquare(TColor32* cell, std::size_t stride, int x, int y, int side, int count, TColor32 mask) {
  for (TColor32* row = cell + std::size_t(y) * stride + x; count > 0; row += stride) {
    const int m = std::min(side, count);
    for (int i = 0; i < m; ++i) row[i] &= mask;
    count -= m;
  }
}

MW_WIDE_VECTOR_CLONES
void ColumnSums(const TColor32* rows, std::size_t stride, int n, int* r, int* g, int* b) {
  for (std::size_t x = 0; x < stride; ++x) r[x] = g[x] = b[x] = 0;
  for (int k = 0; k < n; ++k) {
    const TColor32* row = rows + std::size_t(k) * stride;
#pragma GCC ivdep
    for (std::size_t x = 0; x < stride; ++x) {
      const TColor32 c = row[x];
      r[x] += int((c >> 16) & 255);
      g[x] += int((c >> 8) & 255);
      b[x] += int(c & 255);
    }
  }
}

}  // namespace

void THalftoneEffect::Halftone(TBitmap32& bmp) const {
  HalftoneInto(bmp, bmp, nullptr);
  bmp.Changed();
}

void THalftoneEffect::HalftoneInto(const TBitmap32& src, TBitmap32& dst,
                                   const std::function<void(int y, TColor32* row)>& rowDone) const {
  const int n = FHalftoneCellSize, w = src.Width(), h = src.Height();
  if (&src != &dst) dst.SetSize(w, h);
  if (w < n || h < n) {
    for (int y = 0; y < h; ++y) {
      if (&src != &dst) std::memcpy(dst.ScanLine(y), src.ScanLine(y), std::size_t(w) * 4);
      if (rowDone) rowDone(y, dst.ScanLine(y));
    }
    return;
  }
  // The picture as if padded to whole cells: the missing columns and rows repeat the last ones.
  const int pw = (w + n - 1) / n * n, ph = (h + n - 1) / n * n;
  const int padX = pw - w, padY = ph - h;
  const int cellRows = ph / n, area = n * n;
  const std::size_t stride = std::size_t(pw);
  const TColor32 paper = FPaperColor;
  const int pr = int((paper >> 16) & 255), pg = int((paper >> 8) & 255), pb = int(paper & 255);
  const std::vector<int> side = SquareSides(area);
  // In place, the last cell row may read rows of the one above it, which another thread may be
  // writing: it reads from a copy.
  std::vector<TColor32> tail;
  if (&src == &dst) {
    tail.resize(std::size_t(n) * std::size_t(w));
    for (int r = 0; r < n; ++r) std::memcpy(tail.data() + std::size_t(r) * w, src.ScanLine(h - n + r), std::size_t(w) * 4);
  }
  gr::ParallelFor(cellRows, [&](int b, int e) {
    std::vector<TColor32> buf(std::size_t(n) * stride);
    std::vector<int> colR(stride), colG(stride), colB(stride);
    for (int cr = b; cr < e; ++cr) {
      const int y0 = cr * n;
      const bool last = cr == cellRows - 1;
      for (int r = 0; r < n; ++r) {
        const int y = y0 + r, sy = y < h ? y : y - padY;
        const TColor32* s = last && !tail.empty() ? tail.data() + std::size_t(sy - (h - n)) * w : src.ScanLine(sy);
        TColor32* row = buf.data() + std::size_t(r) * stride;
        std::memcpy(row, s, std::size_t(w) * 4);
        std::memcpy(row + w, s + (w - padX), std::size_t(padX) * 4);
      }
      // Column sums of the cell row, then paper everywhere, then the inks cell by cell.
      ColumnSums(buf.data(), stride, n, colR.data(), colG.data(), colB.data());
      std::fill(buf.begin(), buf.end(), paper);
      for (int x0 = 0; x0 < pw; x0 += n) {
        int sr = 0, sg = 0, sb = 0;
        for (int x = x0; x < x0 + n; ++x) {
          sr += colR[std::size_t(x)];
          sg += colG[std::size_t(x)];
          sb += colB[std::size_t(x)];
        }
        TColor32* cell = buf.data() + x0;
        const int cntR = InkCount(sr, pr, area), cntG = InkCount(sg, pg, area), cntB = InkCount(sb, pb, area);
        InkSquare(cell, stride, 0, 0, side[std::size_t(cntB)], cntB, 0xFFFFFF00u);  // yellow, top left
        const int sG = side[std::size_t(cntG)], sR = side[std::size_t(cntR)];
        InkSquare(cell, stride, n - sG, n - sG, sG, cntG, 0xFFFF00FFu);  // magenta, bottom right
        InkSquare(cell, stride, 0, n - sR, sR, cntR, 0xFF00FFFFu);       // cyan, bottom left
      }
      for (int r = 0; r < n && y0 + r < h; ++r) {
        TColor32* out = dst.ScanLine(y0 + r);
        std::memcpy(out, buf.data() + std::size_t(r) * stride, std::size_t(w) * 4);
        if (rowDone) rowDone(y0 + r, out);
      }
    }
  }, 4);
}

// ---- TComicEffect

TComicEffect::TComicEffect(const TBitmap32* bmp) : FBmp(std::make_unique<TBitmap32>()) {
  if (bmp) {
    *FBmp = *bmp;
    AutoLevels(*FBmp);
  }
}

TComicEffect::~TComicEffect() = default;

void TComicEffect::SetBlendOriginal(int v) { FBlendOriginal = std::clamp(v, 0, 100); }
void TComicEffect::SetHalftoneCellSize(int v) { FHalftoneCellSize = std::clamp(v, 2, 50); }
void TComicEffect::SetBright(double v) { FBright = std::clamp(v, 0.0, 100.0); }
void TComicEffect::SetTresholdBlack(int v) { FTresholdBlack = std::clamp(v, 0, 255); }
void TComicEffect::SetTresholdWhite(int v) { FTresholdWhite = std::clamp(v, 0, 255); }
void TComicEffect::SetEdgesSmoothSize(int v) { FEdgesSmoothSize = std::clamp(v, 1, 12); }
void TComicEffect::SetPrevittLineSize(int v) { FPrevittLineSize = std::clamp(v, 1, 15); }
void TComicEffect::SetPrevittShift(int v) { FPrevittShift = std::clamp(v, 1, 15); }
void TComicEffect::SetPrevittTreshold(int v) { FPrevittTreshold = std::clamp(v, 0, 255); }
void TComicEffect::SetDBSmoothSize(int v) { FDBSmoothSize = std::clamp(v, 1, 12); }
void TComicEffect::SetDBInks(int v) { FDBInks = std::clamp(v, 3, 32); }
void TComicEffect::SetBGInkIndex(int v) { FBGInkIndex = std::clamp(v, 0, FDBInks - 1); }

namespace {
MW_WIDE_VECTOR_CLONES
void PaintAtLeast(const std::int32_t* value, TColor32* p, int n, std::int32_t from, TColor32 colour) {
#pragma GCC ivdep
  for (int x = 0; x < n; ++x) p[x] = value[x] >= from ? colour : p[x];
}
}  // namespace

void TComicEffect::Comic(TBitmap32& out) const {
  const TBitmap32& src = *FBmp;
  const int w = src.Width(), h = src.Height();
  const std::size_t count = std::size_t(w) * std::size_t(h);
  THalftoneEffect halftone(FPaperColor, FHalftoneCellSize);
  TPrevittEdges edges;
  TGausianBlur blur;

  // The prepared picture and its luminance.
  std::vector<std::uint8_t> lum(count);
  TBitmap32 brightened;
  const bool bright = FBright != 1;
  if (bright) {
    brightened.SetSize(w, h);
    detail::LogBrightnessInto(src, brightened, 10, std::nearbyint(static_cast<long double>(FBright) * 106), lum.data());
  } else {
    detail::LumPlane(src, lum.data());
  }
  const TBitmap32& b = bright ? brightened : src;

  // The halftone, straight into the result, with the black and then the paper threshold areas.
  // Listeners of the result hear of it once, at the end.
  struct Quiet {
    TBitmap32& b;
    explicit Quiet(TBitmap32& bmp) : b(bmp) { b.BeginUpdate(); }
    ~Quiet() { b.EndUpdate(); }
  };
  std::optional<Quiet> quiet(std::in_place, out);
  out.SetSize(w, h);
  const bool black = FTresholdBlack != 0, white = FTresholdWhite != 255;
  const TColor32 blackColor = FBlackColor, paper = FPaperColor;
  const int tb = black ? FTresholdBlack : 0, tw = white ? FTresholdWhite : 256;
  halftone.HalftoneInto(b, out, [&](int y, TColor32* p) {
    if (!black && !white) return;
    const std::uint8_t* l = lum.data() + std::size_t(y) * w;
#pragma GCC ivdep
    for (int x = 0; x < w; ++x) p[x] = l[x] >= tw ? paper : l[x] < tb ? blackColor : p[x];
  });

  // Edge lines where the inverted edge strength is darker than the line threshold, from the
  // luminance of the smoothed picture (its pixels are not needed).
  if (FEdgesSmoothSize > 1) {
    blur.SetSigma(1.4);
    blur.SetSize(FEdgesSmoothSize);
    const auto sink = [&](int y, const TColor32* row) { detail::LumRow(row, lum.data() + std::size_t(y) * w, w); };
    if (!detail::ConvolveRows(blur.Matrix(), b, nullptr, sink)) {
      TBitmap32 m(w, h);
      blur.ComputeImage(b, m);
      detail::LumPlane(m, lum.data());
    }
  }  // else the plane already holds the prepared picture's luminance
  edges.SetLineSize(FPrevittLineSize);
  edges.SetShift(FPrevittShift);
  if (count > 0) {
    // A grey w has Lum w or w - 1, so Lum(255 - v) never grows with the edge grey v: the line
    // pixels are those whose grey reaches the first v that passes, i.e. d² + g² >= v².
    std::int32_t from = INT32_MAX;
    for (int v = 255; v >= 0; --v)
      if (Lum(gr::Color32(255 - v, 255 - v, 255 - v)) < FPrevittTreshold) from = v * v;
    detail::PrevittRows(lum.data(), w, h, edges.LineSize(), edges.Shift(), [&](int y, const std::int32_t* sq) {
      PaintAtLeast(sq, out.ScanLine(y), w, from, blackColor);
    });
  }

  BlendWithBase(b, out, FBlendOriginal);

  // Background detection: the colour group at position BGInkIndex by weight becomes paper.
  if (FDetectBackground && count > 0) {
    TBitmap32 m(src);
    m.SetDrawMode(gr::TDrawMode::dmOpaque);
    if (FDBSmoothSize > 1) {
      blur.SetSigma(1.4);
      blur.SetSize(FDBSmoothSize);
      blur.Effect(m);
    }
    fx::TOctreeColorQuantizer quantizer(FDBInks, 8);
    quantizer.ProcessImage(m);
    fx::TIndexedImage indexed(m, quantizer.GetPaletteArray());
    const std::vector<int> order = fx::OrderByWeight(indexed.PalleteWeights());
    // A picture with fewer colour groups than the index has no such background.
    if (FBGInkIndex < int(order.size())) {
      indexed.Palette()[std::size_t(order[std::size_t(FBGInkIndex)])] = 0x00FFFFFFu;
      indexed.SetPalettedBitmap(m);
      gr::ParallelFor(h, [&](int yb, int ye) {
        for (int y = yb; y < ye; ++y) {
          const TColor32* k = m.ScanLine(y);
          TColor32* p = out.ScanLine(y);
          for (int x = 0; x < w; ++x)
            if ((k[x] & 0x00FFFFFFu) == 0x00FFFFFFu) p[x] = paper;
        }
      }, 8);
    }
  }
  // The result carries the input's settings (the draw mode of the input, the rest by way of the
  // copies) and its alpha.
  out.SetDrawMode(src.DrawMode());
  out.SetCombineMode(src.CombineMode());
  out.SetMasterAlpha(src.MasterAlpha());
  out.SetOuterColor(src.OuterColor());
  out.SetResampler(src.Resampler());
  out.SetClipRect(src.ClipRect());
  CopyAlpha(src, out);
  quiet.reset();
  out.Changed();
}

// ---- the stamp

void StampImage(TBitmap32& image, const TStampPreset& p) {
  TComicEffect e(&image);
  e.SetPaperColor(gr::Color32(255, 255, 255));
  e.SetBlackColor(gr::Color32(64, 64, 64));
  e.SetBlendOriginal(p.BlendOriginal);
  e.SetBright(static_cast<double>(p.Bright));
  e.SetHalftoneCellSize(p.HalftoneCellSize);
  e.SetTresholdBlack(p.ThresholdBlack);
  e.SetTresholdWhite(p.ThresholdWhite);
  e.SetEdgesSmoothSize(p.EdgesSmooth);
  e.SetPrevittLineSize(p.PrevittLine);
  e.SetPrevittShift(p.PrevittShift);
  e.SetPrevittTreshold(p.PrevittThreshold);
  e.SetDetectBackground(false);
  e.SetDBSmoothSize(p.DBSmooth);
  e.SetDBInks(p.Inks);
  e.SetBGInkIndex(p.InkIndex);
  e.Comic(image);
}

}  // namespace effects
