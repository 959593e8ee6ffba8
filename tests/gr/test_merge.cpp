// Merging onto an opaque destination takes a shorter form of the rule: every source alpha,
// colour and destination colour against MergeRegEx.
#include <gtest/gtest.h>

#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Blend.h"
#include "gr/PixelRuns.h"

using namespace gr;

TEST(Merge, OntoAnOpaqueDestinationMatchesTheRuleForEveryValue) {
  // Pixel k pairs source channel k >> 8 with destination channel k & 255 in red (and the other
  // way round in green), so each row holds every colour pair once for one source alpha.
  constexpr int kN = 65536;
  std::vector<TColor32> src(kN), dst0(kN), dst(kN);
  for (unsigned master : {255u, 204u}) {
    for (unsigned sa = 0; sa < 256; ++sa) {
      for (int k = 0; k < kN; ++k) {
        const unsigned hi = unsigned(k) >> 8, lo = unsigned(k) & 255;
        src[std::size_t(k)] = Color32(hi, lo, (unsigned(k) * 37) & 255, sa);
        dst0[std::size_t(k)] = Color32(lo, hi, (unsigned(k) * 91) & 255, 255);
      }
      dst = dst0;
      detail::CombineRun(src.data(), dst.data(), kN, TDrawMode::dmBlend, TCombineMode::cmMerge, master);
      for (int k = 0; k < kN; ++k)
        ASSERT_EQ(dst[std::size_t(k)], MergeRegEx(src[std::size_t(k)], dst0[std::size_t(k)], master))
            << master << " " << sa << " " << k;
    }
  }
}
