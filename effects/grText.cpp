/*
 * Builds a drop shadow, outer glow, bevel and stroke around a source bitmap and stacks them into
 * one picture. The composer first settles the margins shared by the effects, then hands each
 * checked effect the source and those margins, lets it render into its own bitmap, and draws that
 * bitmap at (0, 0), which lines up because the sizes agree. Shadow and glow find the shape's edge
 * pixels and grow rings outward from them, each ring seeding the next. Source and margins must be
 * set before an effect renders, since both fix the size of its bitmap.
 */
#include "effects/grText.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "gr/Blend.h"

namespace fx {

using gr::TBitmap32;
using gr::TColor32;

namespace {
// Only alpha 0 counts as clear; a pixel with alpha 1 is already part of the shape for the edge
// search and the rings.
inline bool Transparent(TColor32 c) { return (c >> 24) == 0; }
constexpr int kAround[8][2] = {{1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}};
// Negative margins become 0, so a shadow thrown far to one side never shrinks the picture on the
// other.
std::uint16_t Margin(long v) { return std::uint16_t(std::clamp<long>(v, 0, 65535)); }
// Equals degrees * pi / 180: 90 gives 180 * pi / 360, or pi / 2.
long double Radians(int degrees) { return (long double)(degrees * 2) * std::numbers::pi_v<long double> / 360; }
}  // namespace

// Scans row by row with a flag that flips at every recorded entry and carries over from one row to
// the next. In a lone row clear, opaque, opaque, clear, the first opaque pixel is recorded because
// the flag is off, the second because the pixel above it is clear.
TOpaqEdgePixels FindEdgePixels(const TBitmap32& B) {
  TOpaqEdgePixels list;
  const int w = B.Width(), h = B.Height();
  bool inside = false;
  for (int y = 0; y < h; ++y) {
    const TColor32* row = B.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const bool clear = Transparent(row[x]);
      bool hit = false;
      TOpaqEdgePixel pt{x, y};
      if (inside) {
        if (clear) {
          hit = true;
          // The entry names the pixel above the clear one, so eY is -1 when this happens in the
          // first row; GrowEdge relies on that value to skip it.
          pt.eY = y - 1;
        } else {
          hit = x == 0 || x == w - 1 || y == 0 || y == h - 1;
        }
      } else {
        hit = !clear;
      }
      if (!hit && !clear) {
        hit = y > 0 && Transparent(B.Pixel(x, y - 1));
        if (!hit) hit = y + 1 < h && Transparent(B.Pixel(x, y + 1));
      }
      if (hit) {
        list.push_back(pt);
        inside = !inside;
      }
    }
  }
  return list;
}

// Paints the clear neighbours of the pixels in L and returns them as the seed of the next ring.
// With a nonzero alpha in C a painted pixel is no longer clear, so it enters the list once and
// ring after ring moves outward.
TOpaqEdgePixels GrowEdge(TBitmap32& B, TColor32 C, const TOpaqEdgePixels& L) {
  TOpaqEdgePixels grown;
  const int w = B.Width(), h = B.Height();
  for (const TOpaqEdgePixel& p : L) {
    if (p.eY < 0) continue;  // recorded above the first row: no pixel
    for (const auto& d : kAround) {
      const int x = p.eX + d[0], y = p.eY + d[1];
      if (x < 0 || y < 0 || x >= w || y >= h || !Transparent(B.Pixel(x, y))) continue;
      B.Pixel(x, y) = C;
      grown.push_back({x, y});
    }
  }
  return grown;
}

// Replaces each colour with the mean of the four corners of a box reaching r pixels each way, cut
// off at the bitmap's border; alpha stays. It works in place, so corners in rows above already
// hold blurred values, and changing the scan order changes the result.
void BlurColors(TBitmap32& B, int r) {
  const int w = B.Width(), h = B.Height();
  for (int y = 0; y < h; ++y) {
    const int ya = std::clamp(y - r, 0, h - 1), yb = std::clamp(y + r, 0, h - 1);
    for (int x = 0; x < w; ++x) {
      const int xa = std::clamp(x - r, 0, w - 1), xb = std::clamp(x + r, 0, w - 1);
      const TColor32 s[4] = {B.Pixel(xb, yb), B.Pixel(xb, ya), B.Pixel(xa, yb), B.Pixel(xa, ya)};
      TColor32 out = B.Pixel(x, y) & 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) {
        // The sum of four bytes needs more than eight bits, and the division drops the fraction:
        // 255, 255, 0 and 0 give 510 / 4 = 127.
        const unsigned sum = ((s[0] >> sh) & 255) + ((s[1] >> sh) & 255) + ((s[2] >> sh) & 255) + ((s[3] >> sh) & 255);
        out |= TColor32(sum / 4) << sh;
      }
      B.Pixel(x, y) = out;
    }
  }
  B.Changed();
}

// A bitmap set from outside takes precedence; otherwise an owned one is made at the first call and
// reused afterwards.
TBitmap32* TBEEffect::Dst() {
  if (FDst) return FDst;
  if (!FOwnDst) FOwnDst = std::make_unique<TBitmap32>();
  return FOwnDst.get();
}

// Dereferences FSrc without a test, so callers check it first. The margins are the shared ones,
// not this effect's own.
TBitmap32& TBEEffect::PrepareDst() {
  TBitmap32& d = *Dst();
  const TDeltaSize& g = FGeneralDeltaSize;
  d.SetSize(g.dLeft + FSrc->Width() + g.dRight, g.dTop + FSrc->Height() + g.dBottom);
  d.Clear(0);  // a reused bitmap of the same size must not keep an earlier result
  d.SetDrawMode(gr::TDrawMode::dmBlend);
  return d;
}

// Alphas fall along a quarter circle, opacity * sqrt(1 - (i / size)^2), slowly near the shape and
// steeply at the rim. Size 4 with opacity 200 gives 200, 194, 173, 132. A size of 0 or less gives
// an empty list and no division.
std::vector<std::uint8_t> RingAlphas(int size, TOpacity opacity) {
  std::vector<std::uint8_t> a(std::size_t(std::max(size, 0)));
  for (int i = 0; i < size; ++i)
    a[std::size_t(i)] = std::uint8_t(std::nearbyint(std::sin(std::acos((long double)i / size)) * opacity));
  return a;
}

// The clamp in these setters keeps the opacity within one byte, as it is later shifted into the
// alpha bits.
void TBEDropShadow::SetOpacity(TOpacity o) { FOpacity = std::clamp(o, 0, 255); }
void TBEOuterGlow::SetOpacity(TOpacity o) { FOpacity = std::clamp(o, 0, 255); }
void TBEStroke::SetOpacity(TOpacity o) { FOpacity = std::clamp(o, 0, 255); }

// The offset points toward the light, with FY counted upward; the shadow is moved the opposite
// way.
void TBEDropShadow::UpdateOffsets() {
  const long double t = Radians(FAngle);
  FX = int(std::nearbyint(std::cos(t) * FDistance));
  FY = int(std::nearbyint(std::sin(t) * FDistance));
}

// The margins hold the moved shape plus FSize rings. With angle 90, distance 5 and size 3, FX is 0
// and FY is 5: left and right are 3, the top is 3 - 5, clamped to 0, and the bottom is 8.
TDeltaSize TBEDropShadow::GetDeltaSize() {
  UpdateOffsets();
  TDeltaSize d;
  d.dLeft = Margin(long(FSize) + FX);
  d.dTop = Margin(long(FSize) - FY);
  d.dRight = Margin(long(FSize) - FX);
  d.dBottom = Margin(long(FSize) + FY);
  return d;
}

void TBEDropShadow::MakeDropShadow() {
  if (!FSrc) return;
  UpdateOffsets();
  FAntiAliasingAlfa = RingAlphas(FSize, FOpacity);
  TBitmap32& d = PrepareDst();
  const TDeltaSize& g = FGeneralDeltaSize;
  const TColor32 shadow = (TColor32(FOpacity) << 24) | (FColor & 0x00FFFFFFu);
  // Subtracting FX and adding FY moves the silhouette away from the light, relative to where the
  // source itself will be drawn.
  const int ox = g.dLeft - FX, oy = g.dTop + FY;
  for (int j = 0; j < FSrc->Height(); ++j) {
    const int ty = j + oy;
    if (ty < 0 || ty >= d.Height()) continue;
    const TColor32* s = FSrc->ScanLine(j);
    TColor32* t = d.ScanLine(ty);
    for (int i = 0; i < FSrc->Width(); ++i) {
      const int tx = i + ox;
      if (tx < 0 || tx >= d.Width()) continue;
      // Clear source pixels take the shadow's colour with alpha 0: the edge search still sees them
      // as clear, while BlurColors averages in the shadow's colour there instead of black.
      t[tx] = Transparent(s[i]) ? shadow & 0x00FFFFFFu : shadow;
    }
  }
  // The search must run before any ring is painted, because it is the silhouette's edge that seeds
  // the first ring.
  TOpaqEdgePixels e = FindEdgePixels(d);
  for (int i = 0; i < FSize; ++i)
    e = GrowEdge(d, (TColor32(FAntiAliasingAlfa[std::size_t(i)]) << 24) | (FColor & 0x00FFFFFFu), e);
  d.Changed();
}

TDeltaSize TBEOuterGlow::GetDeltaSize() { return TDeltaSize{FSize, FSize, FSize, FSize}; }

// The source is drawn in first, so its edge can be found and the rings fall only on pixels it
// leaves clear.
void TBEOuterGlow::MakeOuterGlow() {
  if (!FSrc) return;
  const std::vector<std::uint8_t> alphas = RingAlphas(FSize, FOpacity);
  TBitmap32& d = PrepareDst();
  FSrc->DrawTo(d, FGeneralDeltaSize.dLeft, FGeneralDeltaSize.dTop);
  TOpaqEdgePixels e = FindEdgePixels(d);
  for (int i = 0; i < FSize; ++i) e = GrowEdge(d, (TColor32(alphas[std::size_t(i)]) << 24) | (FColor & 0x00FFFFFFu), e);
  d.Changed();
}

TDeltaSize TBEStroke::GetDeltaSize() {
  std::uint16_t m = 0;
  if (FPosition == TBEStrokePosition::bspOutside) m = FSize;
  // Halves round to the even number in the default rounding mode: size 5 gives 2, size 7 gives 4.
  // MakeStroke computes its count of outward passes with the same formula, and the two must stay
  // in step or outer rings lose their room.
  if (FPosition == TBEStrokePosition::bspCenter) m = std::uint16_t(std::nearbyint(FSize / 2.0));
  return TDeltaSize{m, m, m, m};
}

// Paints one ring per pass, first the outward ones, then the inward ones, and keeps in a side
// table which pass painted which pixel.
void TBEStroke::MakeStroke() {
  if (!FSrc) return;
  TBitmap32& d = PrepareDst();
  FSrc->DrawTo(d, FGeneralDeltaSize.dLeft, FGeneralDeltaSize.dTop);
  const int w = d.Width(), h = d.Height();
  const int outside = FPosition == TBEStrokePosition::bspOutside ? FSize
                      : FPosition == TBEStrokePosition::bspCenter ? int(std::nearbyint(FSize / 2.0))
                                                                   : 0;
  // Pass number that painted each pixel (0: not painted by the stroke).
  std::vector<int> pass(std::size_t(w) * std::size_t(h), 0);
  auto at = [&](int x, int y) -> int& { return pass[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
  int wa = FOpacity;
  std::vector<std::pair<int, int>> paint;
  for (int i = 0; i < FSize; ++i) {
    int ringAlpha;
    // The first and last rings get three quarters of the current alpha, and each ring between is
    // one lower than the last. Opacity 200 and size 5 give 150, 199, 198, 197, 147.
    if (i == 0 || i == FSize - 1) {
      ringAlpha = wa * 3 / 4;
    } else {
      --wa;
      ringAlpha = wa;
    }
    // The running alpha can drop below 0 with a low opacity and many rings, hence the floor before
    // the shift.
    const TColor32 ring = (TColor32(std::max(ringAlpha, 0)) << 24) | (FColor & 0x00FFFFFFu);
    const int p = i + 1;
    paint.clear();
    // Columns from the left, each from the top.
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y) {
        const TColor32 c = d.Pixel(x, y);
        if (i < outside) {
          // Outward: every opaque pixel not painted in this pass colours its clear neighbours.
          if (Transparent(c) || at(x, y) == p) continue;
          for (const auto& k : kAround) {
            const int nx = x + k[0], ny = y + k[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h || !Transparent(d.Pixel(nx, ny))) continue;
            d.Pixel(nx, ny) = ring;
            // Without this mark, a neighbour just painted to the right or below would be reached
            // later in the same scan and spread the ring further than one pixel.
            at(nx, ny) = p;
          }
        } else {
          // Inward: opaque pixels next to the previous ring, or for the first ring of a stroke
          // without outer rings, next to a clear pixel or the bitmap's edge.
          if (Transparent(c) || at(x, y) != 0) continue;
          const bool first = i == 0;
          bool next = false;
          for (const auto& k : kAround) {
            const int nx = x + k[0], ny = y + k[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) {
              next = next || first;
              continue;
            }
            next = next || (first ? Transparent(d.Pixel(nx, ny)) : at(nx, ny) == p - 1);
          }
          // Painting waits until the scan is over, so each pixel is judged by what the earlier
          // passes left.
          if (next) paint.emplace_back(x, y);
        }
      }
    for (auto [x, y] : paint) {
      d.Pixel(x, y) = ring;
      at(x, y) = p;
    }
  }
  d.Changed();
}

void TBEBevelAndEmboss::MakeBevelAndEmboss() {
  if (!FSrc) return;
  TBitmap32& d = PrepareDst();
  const int w = FSrc->Width(), h = FSrc->Height(), size = FSize;
  const long double t = Radians(FAngle);
  // Rounding reduces the light to one of eight directions; sy is negated because rows count
  // downward. At 45 degrees the step is (1, -1), up and to the right.
  const int sx = int(std::nearbyint(std::cos(t))), sy = -int(std::nearbyint(std::sin(t)));
  // Positions off the bitmap count as clear, so a shape touching the border still has an edge
  // there.
  auto clear = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h || Transparent(FSrc->Pixel(x, y)); };
  // Light (+) or shade (-) falling off with the distance to the edge facing or opposing the light.
  std::vector<float> v(std::size_t(w) * std::size_t(h), 0.0f);
  if (size > 0 && (sx != 0 || sy != 0))
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (clear(x, y)) continue;
        for (int k = 1; k <= size; ++k) {
          // Strength falls linearly with distance: for size 4 the steps 1 to 4 give 1, 0.75, 0.5
          // and 0.25. The nearest edge wins, and at equal distance the lit side does, being tested
          // first.
          const float s = float(size - k + 1) / float(size);
          if (clear(x + k * sx, y + k * sy)) {
            v[std::size_t(y) * std::size_t(w) + std::size_t(x)] = s;
            break;
          }
          if (clear(x - k * sx, y - k * sy)) {
            v[std::size_t(y) * std::size_t(w) + std::size_t(x)] = -s;
            break;
          }
        }
      }
  // Soften: box averages of the given radius, across rows then columns.
  const int r = FSoften;
  if (r > 0) {
    std::vector<float> tmp(v.size());
    // The second pass must read the first one's output, which the swap provides; after two swaps
    // the result is back in v.
    for (int pass = 0; pass < 2; ++pass) {
      const bool horz = pass == 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          float sum = 0;
          for (int k = -r; k <= r; ++k) {
            const int xx = horz ? std::clamp(x + k, 0, w - 1) : x, yy = horz ? y : std::clamp(y + k, 0, h - 1);
            sum += v[std::size_t(yy) * std::size_t(w) + std::size_t(xx)];
          }
          tmp[std::size_t(y) * std::size_t(w) + std::size_t(x)] = sum / float(2 * r + 1);
        }
      v.swap(tmp);
    }
  }
  // Depth is a percentage and altitude weakens the effect: depth 100 at altitude 60 gives 127.5,
  // so a pixel with s = 0.5 gets a mix of 63.75, rounded to 64 of 255.
  const long double strength =
      255.0L * std::max(FDepth, 0) / 100 * std::max(0.0L, std::cos(Radians(FAltitude)));
  // The shape's own pixels mixed toward white or black, with their own alpha, so that drawing
  // the layer over the composition keeps the shape's opacity.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float s = v[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      // Skipped pixels stay transparent in the result, so the source drawn beneath shows
      // unchanged.
      if (clear(x, y) || s == 0) continue;
      const int a = int(std::min(255L, long(std::nearbyint(strength * std::fabs(s)))));
      const TColor32 p = FSrc->Pixel(x, y);
      const int target = s > 0 ? 255 : 0;
      TColor32 out = p & 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) {
        const int c = int((p >> sh) & 255);
        out |= TColor32(c + gr::DivRound255((target - c) * a)) << sh;
      }
      d.Pixel(x + FGeneralDeltaSize.dLeft, y + FGeneralDeltaSize.dTop) = out;
    }
  d.Changed();
}

// Takes the margins of one effect as a whole, not the largest value per side: a candidate replaces
// the result only if none of its four sides is smaller.
TDeltaSize TBlendingEffects::DSize() {
  TDeltaSize result, candidate;
  const std::pair<bool, TBEEffect*> effects[] = {{CheckedDropShadow, &FDropShadow},
                                                 {CheckedOuterGlow, &FOuterGlow},
                                                 {CheckedBevelAndEmboss, &FBevelAndEmboss},
                                                 {CheckedStroke, &FStroke}};
  for (const auto& [on, e] : effects) {
    if (on) candidate = e->GetDeltaSize();
    if (candidate.dTop >= result.dTop && candidate.dLeft >= result.dLeft && candidate.dRight >= result.dRight &&
        candidate.dBottom >= result.dBottom)
      result = candidate;
  }
  return result;
}

// Drawing order is stacking order: shadow and glow lie under the source, bevel and stroke over it.
// A missing source throws here, whereas the single effects just return.
void TBlendingEffects::MakeBlendingEffects() {
  if (!FSrc) throw std::invalid_argument("The blending effects need a source bitmap");
  const TDeltaSize D = DSize();
  if (!FDst && !FOwnDst) FOwnDst = std::make_unique<TBitmap32>();
  TBitmap32& dst = *Dst();
  dst.SetSize(D.dLeft + FSrc->Width() + D.dRight, D.dTop + FSrc->Height() + D.dBottom);
  dst.Clear(0);  // the composition starts from transparent, whatever Dst held
  dst.SetDrawMode(gr::TDrawMode::dmBlend);
  // Has to run before an effect's Make method, which sizes its bitmap from these two values.
  auto prepare = [&](TBEEffect& e) {
    e.SetSrc(FSrc);
    e.SetGeneralDeltaSize(D);
  };
  if (CheckedDropShadow) {
    prepare(FDropShadow);
    FDropShadow.MakeDropShadow();
    // Five rounds from radius 5 down to 1 smooth the shadow's colours only; its soft outline comes
    // from the ring alphas.
    for (int r = 5; r >= 1; --r) BlurColors(*FDropShadow.Dst(), r);
    FDropShadow.Dst()->DrawTo(dst, 0, 0);
  }
  if (CheckedOuterGlow) {
    prepare(FOuterGlow);
    FOuterGlow.MakeOuterGlow();
    FOuterGlow.Dst()->DrawTo(dst, 0, 0);
  }
  FSrc->DrawTo(dst, D.dLeft, D.dTop);
  if (CheckedBevelAndEmboss) {
    prepare(FBevelAndEmboss);
    FBevelAndEmboss.MakeBevelAndEmboss();
    FBevelAndEmboss.Dst()->DrawTo(dst, 0, 0);
  }
  if (CheckedStroke) {
    prepare(FStroke);
    FStroke.MakeStroke();
    FStroke.Dst()->DrawTo(dst, 0, 0);
  }
  dst.Changed();
}

// Composes into a copy because the destination is resized and cleared before the source is read.
// The picture comes back larger by the shadow's margins.
void ApplyTextShadow(TBitmap32& picture) {
  TBitmap32 copy = picture;
  TBlendingEffects composer;
  composer.CheckedDropShadow = true;
  composer.SetSrc(&picture);
  composer.SetDst(&copy);
  composer.MakeBlendingEffects();
  picture.Assign(copy);
}

}  // namespace fx
