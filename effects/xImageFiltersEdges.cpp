// Prewitt edge strength.
#include "effects/xImageFilters.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "effects/xImageFiltersRows.h"
#include "gr/TargetClones.h"

namespace effects {

// ---- TPrevittEdges

void TPrevittEdges::SetLineSize(int v) {
  v = std::clamp(v, 3, 15);
  // The length must be odd so that the line has a middle pixel. Rounding up after the clamp stays
  // in range, since the upper limit 15 is odd: 14 becomes 15.
  if (v % 2 == 0) ++v;
  FLineSize = v;
}

// With a shift of 0 both lines of a pair would coincide and their difference would be zero
// everywhere.
void TPrevittEdges::SetShift(int v) { FShift = std::clamp(v, 1, 15); }

// Subtracts the luminance sums of two vertical lines s columns to either side, and of two
// horizontal lines s rows above and below. Coordinates outside the picture are clamped to its
// border.
void TPrevittEdges::ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const {
  const int l = FLineSize, s = FShift, h = l / 2;
  auto at = [&](int xx, int yy) {
    return src[std::size_t(std::clamp(yy, 0, height - 1)) * std::size_t(width) + std::size_t(std::clamp(xx, 0, width - 1))];
  };
  int d = 0, g = 0;
  for (int k = 0; k < l; ++k) d += Lum(at(x - s, y + k - h)) - Lum(at(x + s, y + k - h));
  TColor32 last = 0;
  for (int k = 0; k < l; ++k) {
    // After the loop last is the pixel at (x + h, y + s), which supplies the alpha of the result.
    // ComputeImage has to pick the same pixel.
    last = at(x + k - h, y + s);
    g += Lum(at(x + k - h, y - s)) - Lum(last);
  }
  const TColor32 v = TColor32(detail::EdgeGrey(d * d + g * g));
  dst[std::size_t(y) * std::size_t(width) + std::size_t(x)] = (last & 0xFF000000u) | (v << 16) | (v << 8) | v;
}

namespace detail {

namespace {
// out[x] = sum of in[x .. x + l - 1].
MW_WIDE_VECTOR_CLONES
void BoxRow(const std::int16_t* in, std::int16_t* out, int n, int l) {
  // Reads n + l - 1 entries of in. A sum is at most 15 * 255 = 3825, so 16 bits are enough.
  for (int x = 0; x < n; ++x) out[x] = in[x];
  for (int k = 1; k < l; ++k)
    for (int x = 0; x < n; ++x) out[x] = std::int16_t(out[x] + in[x + k]);
}
MW_WIDE_VECTOR_CLONES
void AddRow(std::int16_t* acc, const std::uint8_t* row, int n, bool first) {
  // The first row overwrites acc, so the buffer needs no clearing between target rows.
  if (first)
    for (int x = 0; x < n; ++x) acc[x] = row[x];
  else
    for (int x = 0; x < n; ++x) acc[x] = std::int16_t(acc[x] + row[x]);
}
MW_WIDE_VECTOR_CLONES
void StrengthRow(const std::int16_t* v, int s2, const std::int16_t* up, const std::int16_t* down, std::int32_t* out, int n) {
  for (int x = 0; x < n; ++x) {
    // v is padded by half of s2 in front, so v[x] is the line left of column x and v[x + s2] the
    // one right of it.
    const std::int32_t d = v[x] - v[x + s2], g = up[x] - down[x];
    out[x] = d * d + g * g;
  }
}
}  // namespace

void PrevittRows(const std::uint8_t* lum, int width, int height, int lineSize, int shift,
                 const std::function<void(int y, const std::int32_t* squared)>& sink) {
  const int l = lineSize, s = shift, h = l / 2, w = width;
  auto row = [&](int y) { return lum + std::size_t(std::clamp(y, 0, height - 1)) * std::size_t(w); };
  gr::ParallelFor(height, [&](int yb, int ye) {
    const auto width = static_cast<std::size_t>(w);
    std::vector<std::int16_t> col(width), padV(width + 2 * std::size_t(s)), padH(width + std::size_t(l - 1));
    std::vector<std::int16_t> up(width), down(width);
    std::vector<std::int32_t> out(width);
    // Horizontal line sums of one row, columns clamped.
    auto lineSums = [&](const std::uint8_t* r, std::int16_t* dst) {
      // Entry i stands for column i - h, so the box starting at x covers columns x - h to x + h.
      for (int i = 0; i < w + l - 1; ++i) padH[std::size_t(i)] = r[std::clamp(i - h, 0, w - 1)];
      BoxRow(padH.data(), dst, w, l);
    };
    for (int y = yb; y < ye; ++y) {
      for (int k = 0; k < l; ++k) AddRow(col.data(), row(y + k - h), w, k == 0);
      for (int i = 0; i < w + 2 * s; ++i) padV[std::size_t(i)] = col[std::size_t(std::clamp(i - s, 0, w - 1))];
      lineSums(row(y - s), up.data());
      lineSums(row(y + s), down.data());
      StrengthRow(padV.data(), 2 * s, up.data(), down.data(), out.data(), w);
      // The out buffer is reused for the next row of the chunk, so sink must finish with it before
      // returning.
      sink(y, out.data());
    }
  }, kRowChunk);
}

}  // namespace detail

void TPrevittEdges::ComputeImage(const TBitmap32& src, TBitmap32& dst) const {
  const int w = src.Width(), hgt = src.Height();
  dst.SetSize(w, hgt);
  // Leaving here keeps the clamps below from getting an upper bound of -1.
  if (src.Empty()) return;
  std::vector<std::uint8_t> lum(std::size_t(w) * std::size_t(hgt));
  detail::LumPlane(src, lum.data());
  const int half = FLineSize / 2;
  detail::PrevittRows(lum.data(), w, hgt, FLineSize, FShift, [&](int y, const std::int32_t* sq) {
    // Takes alpha from the pixel half columns right and FShift rows down, clamped, which is where
    // ComputePixel ends its last line.
    const TColor32* alphaRow = src.ScanLine(std::min(y + FShift, hgt - 1));
    TColor32* out = dst.ScanLine(y);
    for (int x = 0; x < w; ++x) {
      const TColor32 v = TColor32(detail::EdgeGrey(sq[x]));
      out[x] = (alphaRow[std::min(x + half, w - 1)] & 0xFF000000u) | (v << 16) | (v << 8) | v;
    }
  });
}

}  // namespace effects
