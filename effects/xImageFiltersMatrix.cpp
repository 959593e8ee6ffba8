// The per-pixel effect base, square convolution and the Gaussian kernel.
#include "effects/xImageFilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <climits>
#include <vector>

#include "effects/xImageFiltersRows.h"
#include "gr/TargetClones.h"

namespace effects {

using detail::ForRows;

// ---- TImageEffect

void TImageEffect::ComputePixel(int, int, int, int, const TColor32*, TColor32*) const {}

// Runs ComputePixel once per pixel from within ForRows, so an override should write only its own
// pixel of dst. Note that height is passed before width.
void TImageEffect::ComputeImage(const TBitmap32& src, TBitmap32& dst) const {
  const int w = src.Width(), h = src.Height();
  dst.SetSize(w, h);
  const TColor32* s = src.Bits();
  TColor32* d = dst.Bits();
  ForRows(h, [&](int y) {
    for (int x = 0; x < w; ++x) ComputePixel(x, y, h, w, s, d);
  });
}

void TImageEffect::Effect(TBitmap32& bmp) const {
  // Neighbours must be read in their original state, so the result goes to a separate bitmap and
  // is copied back only when complete.
  TBitmap32 target(bmp.Width(), bmp.Height());
  ComputeImage(bmp, target);
  std::copy(target.Bits(), target.Bits() + std::size_t(bmp.Width()) * std::size_t(bmp.Height()), bmp.Bits());
  bmp.Changed();
}

// ---- TMatrixEffect

namespace {

// Trunc(sum * Mul) clamped to 0..255 in extended precision.
inline int ConvertSum(long double sum, double mul) {
  const long double v = sum * static_cast<long double>(mul);
  // Both limits are tested before the cast, because converting an out-of-range value to int is
  // undefined.
  if (!(v > 0)) return 0;  // also NaN
  if (v >= 255.0L) return 255;
  return static_cast<int>(v);
}

// Turns channel sums into bytes exactly as ConvertSum would, by the fastest way the kernel allows.
struct SumConverter {
  enum Kind { kReciprocal, kTable, kDirect } kind = kDirect;
  double mul = 1.0;
  // kReciprocal: Mul is 1 / s rounded, sums are >= 0; a sum that is an exact multiple q * s gives
  // q - lower (for q > 0), every other sum gives its quotient.
  std::int64_t s = 1;
  // Serves only for a first estimate of the quotient, which ReciprocalBytes then corrects with
  // integers.
  float inv = 1.0f;
  // It is 1 when the rounded Mul lies so low that s * Mul truncates to 0 and not to 1.
  std::int32_t lower = 0;
  // kTable: the byte of every sum from minSum on.
  std::int64_t minSum = 0;
  // Holds one byte for each possible sum, at index sum - minSum.
  std::vector<std::uint8_t> lut;

  // pos and neg are the totals of the positive and negative weights, so a sum of bytes lies
  // between 255 * neg and 255 * pos. ConvertRow relies on that range, and sums32 tells whether it
  // will get 32-bit sums.
  void Setup(const TMatrixE& m, std::int64_t pos, std::int64_t neg, bool sums32) {
    mul = m.Mul;
    // Quotients are exact when every rounding error stays far below 1 / s: s below 2^40.
    if (neg == 0 && pos > 0 && pos < (std::int64_t(1) << 40) && (!sums32 || 256 * pos < (std::int64_t(1) << 31)) &&
        m.Mul == static_cast<double>(1.0L / static_cast<long double>(pos))) {
      bool uniform = true;
      // Tests the first multiple, then checks that the other 254 deviate in the same way. One
      // mismatch rules out the reciprocal and leaves the table or the direct way.
      const int low1 = int(ConvertSum(static_cast<long double>(pos), mul) == 0);
      for (std::int64_t q = 1; q <= 255 && uniform; ++q)
        uniform = ConvertSum(static_cast<long double>(q * pos), mul) == int(q) - low1;
      if (uniform) {
        kind = kReciprocal;
        s = pos;
        inv = 1.0f / float(pos);
        lower = low1;
        return;
      }
    }
    const std::int64_t lo = 255 * neg, hi = 255 * pos;
    // Limits the table to about four million bytes, which covers absolute weights totalling up to
    // 16448.
    if (hi - lo < (1 << 22)) {
      kind = kTable;
      minSum = lo;
      lut.resize(std::size_t(hi - lo + 1));
      for (std::int64_t v = lo; v <= hi; ++v) lut[std::size_t(v - lo)] = std::uint8_t(ConvertSum(static_cast<long double>(v), mul));
      return;
    }
    kind = kDirect;
  }
};

inline __attribute__((always_inline)) void ReciprocalBytes(const std::int32_t* sums, std::uint8_t* out, int n,
                                                           std::int32_t s, float inv, std::int32_t lower) {
#pragma GCC ivdep
  for (int k = 0; k < n; ++k) {
    const std::int32_t v = sums[k];
    // The estimate may be off by one either way. For v = 3 * s - 1 an estimate of 3 leaves r = -1,
    // so q drops to 2 and r becomes s - 1.
    std::int32_t q = std::int32_t(float(v) * inv);  // within one of v div s
    std::int32_t r = v - q * s;
    q -= std::int32_t(r < 0);
    r += r < 0 ? s : 0;
    q += std::int32_t(r >= s);
    r -= r >= s ? s : 0;
    // A zero remainder marks an exact multiple. The test q > 0 keeps a sum of 0 from turning into
    // -1, which would become byte 255.
    q -= (r == 0 && q > 0) ? lower : 0;
    out[k] = std::uint8_t(std::min(q, 255));
  }
}

MW_WIDE_VECTOR_CLONES
void ReciprocalRow(const std::int32_t* sums, std::uint8_t* out, int n, std::int32_t s, float inv, std::int32_t lower) {
  // The inlined body lets each vector clone compile the loop for its own instruction set.
  ReciprocalBytes(sums, out, n, s, inv, lower);
}

template <class T>
void ConvertRow(const SumConverter& cv, const T* sums, std::uint8_t* out, int n) {
  switch (cv.kind) {
    case SumConverter::kReciprocal:
      if constexpr (sizeof(T) == 4) {
        ReciprocalRow(sums, out, n, std::int32_t(cv.s), cv.inv, cv.lower);
      } else {
        // Integer division is already exact, so 64-bit sums need only the adjustment for exact
        // multiples.
        for (int k = 0; k < n; ++k) {
          const std::int64_t v = sums[k];
          std::int64_t q = v / cv.s;
          if (q > 0 && q * cv.s == v) q -= cv.lower;
          out[k] = std::uint8_t(std::min<std::int64_t>(q, 255));
        }
      }
      return;
    case SumConverter::kTable:
      // The index needs no bounds check as long as the sums come from the kernel given to Setup.
      for (int k = 0; k < n; ++k) out[k] = cv.lut[std::size_t(std::int64_t(sums[k]) - cv.minSum)];
      return;
    case SumConverter::kDirect:
      for (int k = 0; k < n; ++k) out[k] = std::uint8_t(ConvertSum(static_cast<long double>(sums[k]), cv.mul));
      return;
  }
}

// A kernel symmetric in both directions: rows c - t and c + t share their weights, and so do
// columns c - a and c + a. The sums are float while they stay exact integers (below 2^24), else
// 32- or 64-bit integers.
struct SymmetricKernel {
  enum Path { kFloat, kInt32, kInt64 } path = kInt64;
  int c = 0;
  std::vector<std::int64_t> w;  // w[t * (c + 1) + a] = Val(c + t, c + a)
  std::vector<float> wf;
  SumConverter convert;
};

// Returns false, with k unchanged, for an even size, a wrong number of weights, missing symmetry
// or too large a range. The caller must then use another method.
bool MakeSymmetric(const TMatrixE& m, SymmetricKernel& k) {
  const int n = m.Size;
  if (n <= 0 || n % 2 == 0 || int(m.Val.size()) != n * n) return false;
  // The wide totals cannot overflow while adding up 64-bit weights.
  __int128 pos = 0, neg = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const std::int64_t v = m.At(i, j);
      if (v != m.At(n - 1 - i, j) || v != m.At(i, n - 1 - j)) return false;
      (v > 0 ? pos : neg) += v;
    }
  // This is the largest magnitude a sum can reach, and partial sums stay within it too. The limit
  // of 2^62 also lets Setup form the distance between the lowest and highest sum, at most twice
  // the range, in 64 bits.
  const __int128 range = 255 * (pos > -neg ? pos : -neg);
  if (range >= (__int128(1) << 62)) return false;
  k.c = n / 2;
  // A total weight of 1000 gives a range of 255000 and floats, while 100000 gives 25500000 and
  // 32-bit integers.
  k.path = range < (1 << 24) && k.c <= 4 ? SymmetricKernel::kFloat
           : range < (std::int64_t(1) << 31) ? SymmetricKernel::kInt32
                                              : SymmetricKernel::kInt64;
  k.w.assign(std::size_t(k.c + 1) * std::size_t(k.c + 1), 0);
  k.wf.assign(k.w.size(), 0.0f);
  for (int t = 0; t <= k.c; ++t)
    for (int a = 0; a <= k.c; ++a) {
      const std::size_t i = std::size_t(t * (k.c + 1) + a);
      // Symmetry makes the quadrant from the centre to the bottom right enough to describe the
      // whole kernel.
      k.w[i] = m.At(k.c + t, k.c + a);
      k.wf[i] = float(k.w[i]);
    }
  // Comes after the choice of path, since Setup must know how wide the sums will be.
  k.convert.Setup(m, std::int64_t(pos), std::int64_t(neg), k.path != SymmetricKernel::kInt64);
  return true;
}

// Float sums for C = 1..4 over rows padded by C repeated pixels at each side, in blocks that stay
// in the first-level cache: the C + 1 column profiles of the row pairs, then the columns c - a
// and c + a combined. Exact because every value is an integer below 2^24; with kRecip the bytes
// come out directly (sums below 2^24 / 256), else the integer sums.
template <int C, bool kRecip>
inline __attribute__((always_inline)) void FloatRowT(const std::uint8_t* const* rows, int n, const float* w,
                                                     std::int32_t s, float inv, std::int32_t lower, std::uint8_t* out,
                                                     std::int32_t* sums) {
  // The halo is C pixels of four bytes. Each block computes it on both sides, because the column
  // step reaches that far beyond the block.
  constexpr int kBlock = 512, kHalo = 4 * C;
  alignas(32) float prof[C + 1][kBlock + 2 * kHalo];
  alignas(32) std::int32_t block[kBlock];
  for (int k0 = 0; k0 < n; k0 += kBlock) {
    const int len = std::min(kBlock, n - k0), base = k0 - kHalo;
#pragma GCC ivdep
    // In the first block k starts at -4 * C, so the row pointers must have padding in front of
    // them; the end of the last block needs the same behind.
    for (int j = 0; j < len + 2 * kHalo; ++j) {
      const int k = base + j;
      float p[C + 1];
      p[0] = float(rows[C][k]);
      // Rows at equal distance from the centre share their weights, so adding them first saves
      // half the multiplications.
      for (int t = 1; t <= C; ++t) p[t] = float(int(rows[C - t][k]) + int(rows[C + t][k]));
      for (int a = 0; a <= C; ++a) {
        float acc = w[a] * p[0];
        for (int t = 1; t <= C; ++t) acc += w[t * (C + 1) + a] * p[t];
        prof[a][j] = acc;
      }
    }
#pragma GCC ivdep
    for (int j = 0; j < len; ++j) {
      float acc = prof[0][j + kHalo];
      // Steps of four bytes stay within one channel. The centre column counts once, the others as
      // a left and right pair.
      for (int a = 1; a <= C; ++a) acc += prof[a][j + kHalo - 4 * a] + prof[a][j + kHalo + 4 * a];
      block[j] = std::int32_t(acc);
    }
    if constexpr (kRecip) {
      // Here sums is not used, and ConvolveRows passes an empty buffer for it.
      ReciprocalBytes(block, out + k0, len, s, inv, lower);
    } else {
      std::memcpy(sums + k0, block, std::size_t(len) * 4);
    }
  }
}

MW_WIDE_VECTOR_CLONES
void FloatRow(int c, bool recip, const std::uint8_t* const* rows, int n, const float* w, std::int32_t s, float inv,
              std::int32_t lower, std::uint8_t* out, std::int32_t* sums) {
  switch (c * 2 + int(recip)) {
    case 2: FloatRowT<1, false>(rows, n, w, s, inv, lower, out, sums); break;
    case 3: FloatRowT<1, true>(rows, n, w, s, inv, lower, out, sums); break;
    case 4: FloatRowT<2, false>(rows, n, w, s, inv, lower, out, sums); break;
    case 5: FloatRowT<2, true>(rows, n, w, s, inv, lower, out, sums); break;
    case 6: FloatRowT<3, false>(rows, n, w, s, inv, lower, out, sums); break;
    case 7: FloatRowT<3, true>(rows, n, w, s, inv, lower, out, sums); break;
    case 8: FloatRowT<4, false>(rows, n, w, s, inv, lower, out, sums); break;
    default: FloatRowT<4, true>(rows, n, w, s, inv, lower, out, sums); break;
  }
}

MW_WIDE_VECTOR_CLONES
void PairRow(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* out, int n) {
  // Two bytes add up to at most 510, hence the 16-bit output.
  for (int k = 0; k < n; ++k) out[k] = std::uint16_t(a[k] + b[k]);
}
MW_WIDE_VECTOR_CLONES
void WidenRow(const std::uint8_t* a, std::uint16_t* out, int n) {
  for (int k = 0; k < n; ++k) out[k] = a[k];
}
template <class T>
void AccumulateRow(T* acc, const std::uint16_t* row, T w, int n, bool first) {
  // The first call overwrites the profile left over from the previous target row.
  if (first)
    for (int k = 0; k < n; ++k) acc[k] = w * T(row[k]);
  else
    for (int k = 0; k < n; ++k) acc[k] += w * T(row[k]);
}

// Integer sums for any c: profiles of the row pairs, then the columns c - a and c + a combined.
template <class T>
void IntSums(const SymmetricKernel& k, const std::uint8_t* const* rows, int n, std::vector<std::uint16_t>& pair,
             std::vector<T>& prof, T* sums) {
  const int c = k.c, w = n / 4;
  const std::size_t sn = std::size_t(n);
  WidenRow(rows[c], pair.data(), n);
  // Row t of pair holds the two source rows at distance t, and row 0 the centre row alone.
  for (int t = 1; t <= c; ++t) PairRow(rows[c - t], rows[c + t], pair.data() + std::size_t(t) * sn, n);
  for (int a = 0; a <= c; ++a)
    for (int t = 0; t <= c; ++t)
      AccumulateRow<T>(prof.data() + std::size_t(a) * sn, pair.data() + std::size_t(t) * sn,
                       T(k.w[std::size_t(t * (c + 1) + a)]), n, t == 0);
  for (int x = 0; x < w; ++x)
    for (int ch = 0; ch < 4; ++ch) {
      T s = prof[std::size_t(4 * x + ch)];
      // Columns are clamped here because the profiles cover only the n bytes of the picture,
      // without padding.
      for (int a = 1; a <= c; ++a)
        s += prof[std::size_t(a) * sn + std::size_t(4 * std::max(x - a, 0) + ch)] +
             prof[std::size_t(a) * sn + std::size_t(4 * std::min(x + a, w - 1) + ch)];
      sums[4 * x + ch] = s;
    }
}

}  // namespace

namespace detail {

// Writes each row to dst, or to a scratch row if dst is null, and then hands it to sink if there
// is one. A scratch row is overwritten by the next, so sink must not keep the pointer. src must
// not be empty, and dst must be another bitmap of the same size, since source rows are still read
// after results are stored.
bool ConvolveRows(const TMatrixE& m, const TBitmap32& src, TBitmap32* dst,
                  const std::function<void(int y, const TColor32* row)>& sink) {
  SymmetricKernel k;
  if (!MakeSymmetric(m, k)) return false;
  const int w = src.Width(), h = src.Height(), c = k.c, n = 4 * w, pad = 4 * c;
  const std::size_t sn = std::size_t(n), profiles = std::size_t(c + 1) * sn;
  const bool recip = k.path == SymmetricKernel::kFloat && k.convert.kind == SumConverter::kReciprocal &&
                     256 * k.convert.s < (1 << 24);
  gr::ParallelFor(h, [&](int yb, int ye) {
    // The 2c + 1 source rows around the target row, padded with c repeated pixels at each side.
    const int ringSize = 2 * c + 1;
    const std::size_t rowLen = sn + 2 * std::size_t(pad);
    std::vector<std::uint8_t> ring(std::size_t(ringSize) * rowLen);
    // INT_MIN marks a slot as empty, as no requested row has that number.
    std::vector<int> loaded(std::size_t(ringSize), INT_MIN);
    auto padded = [&](int i) -> const std::uint8_t* {
      // The second modulo handles rows above the picture: with ringSize 5, row -2 gives -2 + 5 =
      // 3. Neighbouring rows get different slots, so moving down by one row loads just one new
      // row.
      const int slot = ((i % ringSize) + ringSize) % ringSize;
      std::uint8_t* p = ring.data() + std::size_t(slot) * rowLen;
      // Slots are keyed by the unclamped row number, so repeated border rows are kept as separate
      // copies and never compete for one slot.
      if (loaded[std::size_t(slot)] != i) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(src.ScanLine(std::clamp(i, 0, h - 1)));
        std::memcpy(p + pad, s, sn);
        for (int e = 0; e < c; ++e) {
          std::memcpy(p + 4 * e, s, 4);
          std::memcpy(p + pad + sn + 4 * e, s + sn - 4, 4);
        }
        loaded[std::size_t(slot)] = i;
      }
      // Points past the left padding, so negative indexes down to -pad are valid.
      return p + pad;
    };
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(ringSize));
    std::vector<std::int32_t> sum32, prof32;
    std::vector<std::int64_t> sum64, prof64;
    std::vector<std::uint16_t> pair;
    // Only the buffers of the chosen path are allocated, once per chunk, and then reused for its
    // rows.
    if (k.path == SymmetricKernel::kInt64) sum64.resize(sn); else if (!recip) sum32.resize(sn);
    if (k.path != SymmetricKernel::kFloat) pair.resize(profiles);
    if (k.path == SymmetricKernel::kInt32) prof32.resize(profiles);
    if (k.path == SymmetricKernel::kInt64) prof64.resize(profiles);
    std::vector<TColor32> temp(dst ? 0 : std::size_t(w));
    for (int y = yb; y < ye; ++y) {
      // The window spans exactly ringSize rows, so loading one cannot overwrite another that is
      // still needed for this y.
      for (int i = -c; i <= c; ++i) rows[std::size_t(i + c)] = padded(y + i);
      TColor32* out = dst ? dst->ScanLine(y) : temp.data();
      auto* bytes = reinterpret_cast<std::uint8_t*>(out);
      switch (k.path) {
        case SymmetricKernel::kFloat:
          FloatRow(c, recip, rows.data(), n, k.wf.data(), std::int32_t(k.convert.s), k.convert.inv, k.convert.lower,
                   bytes, sum32.data());
          if (!recip) ConvertRow(k.convert, sum32.data(), bytes, n);
          break;
        case SymmetricKernel::kInt32:
          IntSums<std::int32_t>(k, rows.data(), n, pair, prof32, sum32.data());
          ConvertRow(k.convert, sum32.data(), bytes, n);
          break;
        case SymmetricKernel::kInt64:
          IntSums<std::int64_t>(k, rows.data(), n, pair, prof64, sum64.data());
          ConvertRow(k.convert, sum64.data(), bytes, n);
          break;
      }
      // Alpha of the bottom-right neighbour, clamped (the padding repeats the last pixel).
      const std::uint8_t* alphaRow = rows[std::size_t(2 * c)];
      // Has to follow the conversion, which treats alpha as a fourth channel and fills these bytes
      // with a blurred value.
      for (int x = 0; x < w; ++x) bytes[4 * x + 3] = alphaRow[4 * (x + c) + 3];
      if (sink) sink(y, out);
    }
  }, kRowChunk);
  return true;
}

}  // namespace detail

// During this constructor the object is not yet a derived one, so the call cannot reach
// TGausianBlur::BuildMatrix. That class therefore calls it again in its own constructor.
TMatrixEffect::TMatrixEffect() { BuildMatrix(); }

// Visits all n * n neighbours directly and asks for no symmetry, which makes it the fallback for
// kernels that ConvolveRows refuses.
void TMatrixEffect::ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const {
  const int n = FMatrixE.Size, c = n / 2;
  // 128-bit sums hold any weights exactly.
  __int128 sr = 0, sg = 0, sb = 0;
  TColor32 last = 0;
  for (int i = 0; i < n; ++i) {
    const int yy = std::clamp(y + i - c, 0, height - 1);
    for (int j = 0; j < n; ++j) {
      const int xx = std::clamp(x + j - c, 0, width - 1);
      // The final value is the bottom-right neighbour, whose alpha goes into the result, as in
      // ConvolveRows.
      last = src[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
      const __int128 v = FMatrixE.At(i, j);
      sr += v * ((last >> 16) & 255);
      sg += v * ((last >> 8) & 255);
      sb += v * (last & 255);
    }
  }
  const double mul = FMatrixE.Mul;
  dst[std::size_t(y) * std::size_t(width) + std::size_t(x)] =
      (last & 0xFF000000u) | (TColor32(ConvertSum(static_cast<long double>(sr), mul)) << 16) |
      (TColor32(ConvertSum(static_cast<long double>(sg), mul)) << 8) |
      TColor32(ConvertSum(static_cast<long double>(sb), mul));
}

void TMatrixEffect::ComputeImage(const TBitmap32& src, TBitmap32& dst) const {
  dst.SetSize(src.Width(), src.Height());
  if (src.Empty()) return;
  // A Gaussian of size 13 with sigma 1 has weights totalling about 2.7e16, beyond the range
  // MakeSymmetric accepts, so it is computed pixel by pixel.
  if (!detail::ConvolveRows(FMatrixE, src, &dst, nullptr)) TImageEffect::ComputeImage(src, dst);
}

// ---- TGausianBlur

TGausianBlur::TGausianBlur() { BuildMatrix(); }

void TGausianBlur::SetSize(int v) {
  v = std::clamp(v, 3, 12);
  // An even size has no centre. The upper limit 12 itself becomes 13, which is thus the largest
  // size.
  if (v % 2 == 0) ++v;
  FSize = v;
  BuildMatrix();
}

void TGausianBlur::SetSigma(double v) {
  // The lower limit also keeps sigma, a divisor in BuildMatrix, away from zero.
  FSigma = std::clamp(v, 1.0, 5.0);
  BuildMatrix();
}

// Turns the Gaussian into integer weights by dividing by the smallest one, and sets Mul to bring
// the sum back to scale. It must run after each change of FSize or FSigma.
void TGausianBlur::BuildMatrix() {
  const int n = FSize, c = n / 2;
  FMatrixE.Size = n;
  FMatrixE.Mul = 1.0;
  FMatrixE.Val.assign(std::size_t(n) * std::size_t(n), 0);
  const long double pi = 3.14159265358979323846264338327950288L;
  const long double s2 = static_cast<long double>(FSigma) * static_cast<long double>(FSigma);
  std::vector<double> k(std::size_t(n) * std::size_t(n));
  double m = 1.7e308;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const long double d2 = static_cast<long double>((i - c) * (i - c) + (j - c) * (j - c));
      const double v = static_cast<double>(std::exp(-d2 / (2 * s2)) / (2 * pi * s2));
      k[std::size_t(i * n + j)] = v;
      if (v != 0 && std::fabs(v) < m) m = std::fabs(v);
    }
  // Small kernels get ten times finer weights. Size 3 with sigma 1 gives 10 in the corners, 16 at
  // the sides and 27 in the centre, with a total of 131.
  if (n <= 7) m = static_cast<double>(static_cast<long double>(m) / 10);
  std::int64_t s = 0;
  for (std::size_t i = 0; i < k.size(); ++i) {
    // Ties to even, the rounding mode in force.
    FMatrixE.Val[i] = static_cast<std::int64_t>(std::nearbyint(static_cast<long double>(k[i]) / m));
    s += FMatrixE.Val[i];
  }
  // Setup compares Mul with this same rounded reciprocal of the total, so computing it in another
  // way could lose the fast conversion.
  FMatrixE.Mul = s != 0 ? static_cast<double>(1.0L / static_cast<long double>(s)) : 1.0;
}

}  // namespace effects
