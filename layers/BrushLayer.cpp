/*
 * Keeps a brush outline's centre and radius in step with its layer rectangle and draws the outline
 * in one of three styles chosen in Paint. Moving or resizing recomputes the rectangle as centre
 * plus and minus radius. Circles are drawn as straight pieces of alternating colour, even in
 * number all the way round. A picture, if set, is drawn over the first two outlines but under the
 * dashed circle.
 */
#include "layers/BrushLayer.h"

#include <cmath>

#include "gr/Lines.h"

using namespace gr;

namespace layers {

namespace {

constexpr double kTwoPi = 6.283185307179586476925;

TFixed ToFixed(double v) { return TFixed(std::lround(v * 65536.0)); }

// The platform's focus rectangle: every other outline pixel inverted.
void FocusRect(TBitmap32& b, const TRect& r) {
  auto flip = [&](int x, int y) {
    if (((x + y) & 1) == 0 && b.ClipRect().Contains(x, y)) b.Pixel(x, y) = InvertColor(b.Pixel(x, y));
  };
  if (r.IsEmpty()) return;
  for (int x = r.Left; x < r.Right; ++x) {
    flip(x, r.Top);
    // In a rectangle one pixel high the bottom row is the top row; inverting it twice would
    // restore the pixels and erase the outline.
    if (r.Bottom - 1 != r.Top) flip(x, r.Bottom - 1);
  }
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    flip(r.Left, y);
    if (r.Right - 1 != r.Left) flip(r.Right - 1, y);
  }
  b.Changed(r);
}

}  // namespace

TBrushLayer::TBrushLayer() = default;

TFloatRect TBrushLayer::Square() const {
  return TFloatRect{float(FCenter.X - FRadius), float(FCenter.Y - FRadius), float(FCenter.X + FRadius),
                    float(FCenter.Y + FRadius)};
}

void TBrushLayer::SetCenter(TPoint p) {
  if (p == FCenter) return;
  // Built from p because Square() would still use the old centre here.
  SetLocation(TFloatRect{float(p.X - FRadius), float(p.Y - FRadius), float(p.X + FRadius), float(p.Y + FRadius)});
  FCenter = p;
}

void TBrushLayer::SetRadius(int r) {
  FRadius = r;
  SetLocation(Square());
  Changed();
}

void TBrushLayer::SetColors(TColor32 color0, TColor32 color1) {
  FColors[0] = (color0 & 0xFFFFFFu) | 0xA0000000u;
  FColors[1] = (color1 & 0xFFFFFFu) | 0xA0000000u;
  Changed();
}

std::vector<TBrushLayer::TChord> TBrushLayer::Chords() const {
  int n = FRadius + 4;
  // An even count keeps the colours alternating across the closing point: radius 5 gives 9, then
  // 10, so the last piece (k = 10, colour 0) meets the first visible one (k = 1, colour 1).
  if (n & 1) ++n;
  std::vector<TChord> out;
  out.reserve(std::size_t(n) + 1);
  const double cx = FCenter.X, cy = FCenter.Y, r = FRadius;
  TFixedPoint pen{ToFixed(cx + r), ToFixed(cy)};
  for (int k = 0; k <= n; ++k) {
    const double a = kTwoPi * k / n;
    const TFixedPoint to{ToFixed(cx + r * std::cos(a)), ToFixed(cy + r * std::sin(a))};
    out.push_back(TChord{pen, to, FColors[k % 2]});
    pen = to;
  }
  return out;
}

void TBrushLayer::Paint(TBitmap32& buffer) {
  const int R = FRadius;
  const TPoint C = FCenter;
  if (FBrushLayerType == 1) {
    const int a = RoundHalfEven(FScale / 2);
    FocusRect(buffer, TRect{C.X - R - a, C.Y - R - a, C.X + R + a, C.Y + R + a});
  }
  if (FBrushLayerType == 2) {
    const float rho = R + FScale / 2;
    int n = RoundHalfEven(FScale / 2) + R + 4;
    if (n & 1) ++n;
    TLinePen pen(buffer);
    // The start uses the rounded half scale and the circle the exact one, so the k = 0 piece only
    // joins the two.
    pen.MoveToF(float(C.X + R + RoundHalfEven(FScale / 2)), float(C.Y));
    pen.SetColor(0xA0FFFFFFu);
    for (int k = 0; k <= n; ++k) {
      pen.SetColor(InvertColor(pen.Color()));
      const double a = kTwoPi * k / n;
      pen.LineToFS(float(C.X + rho * std::cos(a)), float(C.Y + rho * std::sin(a)));
    }
  }
  if (FImage) FImage->DrawTo(buffer, TRect{C.X - R, C.Y - R, C.X + R, C.Y + R});
  if (FBrushLayerType == 0) {
    for (const TChord& c : Chords()) LineXS(buffer, c.From.X, c.From.Y, c.To.X, c.To.Y, c.Color);
  }
}

}  // namespace layers
