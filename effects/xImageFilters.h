#pragma once
// Pixel routines shared by the effects, and the neighbourhood effects built on them: square
// convolution (Gaussian blur) and Prewitt edge strength. Everything works in place on 32-bit
// ARGB bitmaps and gives the same bytes for any thread count.
#include <cstdint>
#include <functional>
#include <vector>

#include "gr/Bitmap32.h"

namespace effects {

using gr::TBitmap32;
using gr::TColor32;

namespace detail {
// Entry (r << 8 | g), bit k: for the one blue b in [100k, 100k + 99] that makes 30r + 59g + 11b
// a multiple of 100, the extended-precision sum falls just below that integer. Built on first use.
const std::uint32_t* LumLowTable();

// The exact value is t / 100 with t = 30r + 59g + 11b; only when t is a multiple of 100 can the
// 80-bit sum fall below the integer, which the table records.
inline int LumRGB(unsigned r, unsigned g, unsigned b, const std::uint32_t* low) {
  const unsigned t = 30 * r + 59 * g + 11 * b;
  const unsigned q = (t * 5243u) >> 19;  // t / 100 for t <= 25500
  const unsigned exact = (q * 100 == t);
  const unsigned k = (b >= 100) + (b >= 200);
  return int(q - (exact & (low[(r << 8) | g] >> k)));
}

// Luminance of n pixels; of every pixel of a bitmap into a W x H byte plane (row-parallel).
void LumRow(const TColor32* src, std::uint8_t* out, int n);
void LumPlane(const TBitmap32& bmp, std::uint8_t* out);
// AutoLevels and LogBrightness from src into dst of the same size (which may be src). The
// brightness also writes the result's luminance plane when lum is given; false (nothing
// written) for a base without logarithm.
void AutoLevelsInto(const TBitmap32& src, TBitmap32& dst);
bool LogBrightnessInto(const TBitmap32& src, TBitmap32& dst, double base, double scale, std::uint8_t* lum);
}  // namespace detail

// min(255, Trunc(0.3 R + 0.59 G + 0.11 B)) as 80-bit extended arithmetic gives it: the weights
// sum to slightly less than 1 there, so some greys (7, 14, 15, 21, ...) give v - 1.
int Lum(TColor32 c);

// Pixels with Lum < threshold become $00000000, the others $00FFFFFF (a mask, alpha 0).
void ThresholdMask(TBitmap32& bmp, int threshold);
// Red, green and blue become 255 minus themselves; alpha kept.
void InvertColors(TBitmap32& bmp);
// Per channel, stretches [min, max] over the whole bitmap to [0, 255] with integer division;
// a channel whose minimum equals its maximum is kept. Alpha kept.
void AutoLevels(TBitmap32& bmp);
// f = scale * log_base(max(Lum, 1)) / 255; every channel becomes min(255, Trunc(channel * f)).
void LogBrightness(TBitmap32& bmp, double base, double scale);
// result := ((100 - percent) * base + percent * result) div 100 per colour channel, percent
// clamped to 0..100; result keeps its alpha. Nothing happens when the sizes differ.
void BlendWithBase(const TBitmap32& base, TBitmap32& result, int percent);
// Target pixels take the source pixels' alpha when the sizes are equal.
void CopyAlpha(const TBitmap32& source, TBitmap32& target);

// An effect that computes every target pixel from the source bitmap.
class TImageEffect {
 public:
  TImageEffect() = default;
  virtual ~TImageEffect() = default;

  // One target pixel (x, y) from the source pixels; src and dst are width x height arrays.
  virtual void ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const;
  // Every pixel of dst from src; dst takes src's size (a same-sized dst keeps its buffer).
  virtual void ComputeImage(const TBitmap32& src, TBitmap32& dst) const;
  // Computes into a new bitmap and copies it over bmp.
  void Effect(TBitmap32& bmp) const;
};

struct TMatrixE {
  int Size = 0;
  // Size x Size weights, row by row. 64-bit so that large Gaussian kernels keep their weights.
  std::vector<std::int64_t> Val;
  double Mul = 1.0;
  std::int64_t At(int i, int j) const { return Val[std::size_t(i) * std::size_t(Size) + std::size_t(j)]; }
};

// Square convolution: edge pixels repeat, channels are summed in integers and become
// Trunc(sum * Mul) clamped to 0..255; alpha is the bottom-right (clamped) neighbour's.
class TMatrixEffect : public TImageEffect {
 public:
  TMatrixEffect();
  void ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const override;
  void ComputeImage(const TBitmap32& src, TBitmap32& dst) const override;
  const TMatrixE& Matrix() const { return FMatrixE; }
  void SetMatrix(const TMatrixE& m) { FMatrixE = m; }

 protected:
  virtual void BuildMatrix() {}
  TMatrixE FMatrixE;
};

class TGausianBlur : public TMatrixEffect {
 public:
  TGausianBlur();
  int Size() const { return FSize; }
  // Clamped to 3..12, then made odd (12 becomes 13); rebuilds the kernel.
  void SetSize(int v);
  double Sigma() const { return FSigma; }
  // Clamped to 1.0..5.0; rebuilds the kernel.
  void SetSigma(double v);

 protected:
  void BuildMatrix() override;

 private:
  int FSize = 5;
  double FSigma = 1.0;
};

// Prewitt edge strength over lines of LineSize luminances at distance Shift; a grey result.
class TPrevittEdges : public TImageEffect {
 public:
  TPrevittEdges() = default;
  void ComputePixel(int x, int y, int height, int width, const TColor32* src, TColor32* dst) const override;
  void ComputeImage(const TBitmap32& src, TBitmap32& dst) const override;
  int LineSize() const { return FLineSize; }
  // Clamped to 3..15, then made odd.
  void SetLineSize(int v);
  int Shift() const { return FShift; }
  // Clamped to 1..15.
  void SetShift(int v);

 private:
  int FLineSize = 3;
  int FShift = 3;
};

namespace detail {
// Squared edge strength d² + g² of every pixel of a W x H luminance plane, row-parallel: sink(y,
// row) receives each row's W values (from any thread, rows in any order).
void PrevittRows(const std::uint8_t* lum, int width, int height, int lineSize, int shift,
                 const std::function<void(int y, const std::int32_t* squared)>& sink);
// Trunc(sqrt(squared)) clamped to 255. Exact: below 2^16 a float holds the value and no root of
// a non-square rounds up to an integer.
inline int EdgeGrey(std::int32_t squared) {
  return squared >= 255 * 255 ? 255 : int(__builtin_sqrtf(float(squared)));
}
// The convolution's rows, row-parallel, for kernels symmetric in both directions (false for
// others, which go pixel by pixel): written into dst when given, and passed to sink(y, row) when
// given.
bool ConvolveRows(const TMatrixE& m, const TBitmap32& src, TBitmap32* dst,
                  const std::function<void(int y, const TColor32* row)>& sink);
}  // namespace detail

}  // namespace effects
