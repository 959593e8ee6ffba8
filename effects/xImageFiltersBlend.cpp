// Blending with a base picture and copying alpha.
#include "effects/xImageFilters.h"

#include <algorithm>

#include "effects/xImageFiltersRows.h"
#include "gr/TargetClones.h"

namespace effects {

using detail::ForRows;

namespace {
// The weights must add up to 100, so a channel never exceeds 255 or spills into its neighbour.
// With pb 70, pr 30, a base of 200 and a result of 100 it gives (14000 + 3000) / 100 = 170. Alpha
// stays that of res.
MW_WIDE_VECTOR_CLONES
void BlendRow(const TColor32* base, TColor32* res, int n, unsigned pb, unsigned pr) {
  for (int x = 0; x < n; ++x) {
    const TColor32 b = base[x], r = res[x];
    TColor32 out = r & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
      out |= ((pb * ((b >> sh) & 255) + pr * ((r >> sh) & 255)) / 100) << sh;
    res[x] = out;
  }
}
}  // namespace

void BlendWithBase(const TBitmap32& base, TBitmap32& result, int percent) {
  // Pictures of different size leave result as it was, and Changed is not called.
  if (base.Width() != result.Width() || base.Height() != result.Height()) return;
  percent = std::clamp(percent, 0, 100);
  if (percent == 100) return;  // (0 * base + 100 * result) div 100 is the result itself
  const int w = result.Width();
  ForRows(result.Height(), [&](int y) {
    BlendRow(base.ScanLine(y), result.ScanLine(y), w, unsigned(100 - percent), unsigned(percent));
  });
  result.Changed();
}

// Replaces only the top byte of each target pixel; a size mismatch makes the call do nothing.
void CopyAlpha(const TBitmap32& source, TBitmap32& target) {
  if (source.Width() != target.Width() || source.Height() != target.Height()) return;
  const int w = target.Width();
  ForRows(target.Height(), [&](int y) {
    const TColor32* s = source.ScanLine(y);
    TColor32* t = target.ScanLine(y);
    for (int x = 0; x < w; ++x) t[x] = (t[x] & 0x00FFFFFFu) | (s[x] & 0xFF000000u);
  });
  target.Changed();
}

}  // namespace effects
