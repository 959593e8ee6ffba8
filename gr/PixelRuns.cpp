#include "gr/PixelRuns.h"

#include <cstring>

#include "gr/Blend.h"

namespace gr::detail {

void CombineRun(const TColor32* s, TColor32* d, int n, TDrawMode dm, TCombineMode cm, unsigned master) {
  if (n <= 0) return;
  if (dm == TDrawMode::dmOpaque) {
    std::memmove(d, s, std::size_t(n) * sizeof(TColor32));
  } else if (cm == TCombineMode::cmBlend) {
    for (int i = 0; i < n; ++i) d[i] = BlendRegEx(s[i], d[i], master);
  } else {
    for (int i = 0; i < n; ++i) d[i] = MergeRegEx(s[i], d[i], master);
  }
}

}  // namespace gr::detail
