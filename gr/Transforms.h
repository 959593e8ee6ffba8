#pragma once
// Affine and remap transformations, and rendering one bitmap into another through them.
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace gr {

// Maps source coordinates to destination coordinates. Operations compose in call order:
// each one is applied after those before it.
class TAffineTransformation {
 public:
  TAffineTransformation() { Clear(); }

  void Clear();  // identity; the source rectangle stays
  void SetSrcRect(const TFloatRect& r) { src_rect_ = r; }
  const TFloatRect& SrcRect() const { return src_rect_; }
  // Counter-clockwise on screen (y grows downwards) for positive degrees, about (cx, cy).
  void Rotate(double cx, double cy, double degrees);
  void Scale(double sx, double sy);
  void Translate(double dx, double dy);

  // Bounds of the transformed source rectangle.
  TFloatRect GetTransformedBounds() const;
  TFloatRect GetTransformedBounds(const TFloatRect& r) const;
  TFloatPoint Transform(const TFloatPoint& p) const;
  void TransformFloat(double x, double y, double& ox, double& oy) const;
  // Destination to source. A degenerate transformation (zero determinant) has no reverse:
  // the float versions give NaN and the integer one (INT_MIN, INT_MIN), never on a bitmap.
  TFloatPoint ReverseTransform(const TFloatPoint& p) const;
  // The source pixel under the centre of destination pixel p: floor of the reverse-mapped
  // (p.X + 0.5, p.Y + 0.5), the pixel nearest sampling draws at p.
  TPoint ReverseTransform(const TPoint& p) const;
  void ReverseTransformFloat(double x, double y, double& ox, double& oy) const;
  // The reverse matrix in the layout of Matrix; false for a degenerate transformation.
  bool GetInverse(double inv[3][3]) const;

  // x' = m[0][0] x + m[1][0] y + m[2][0];  y' = m[0][1] x + m[1][1] y + m[2][1]
  double Matrix(int col, int row) const { return m_[col][row]; }

 private:
  void Multiply(const double other[3][3]);
  double m_[3][3];
  TFloatRect src_rect_{};
};

// Renders src into dst through t: every destination pixel inside dst's clip rectangle whose
// centre reverse-maps onto the source (within t's source rectangle and the source's bounds,
// left and top edges inclusive) is sampled with src's resampler (a tap outside the source's
// clip rectangle reads src's outer colour) and combined with src's draw mode, combine mode and
// master alpha. Pixel centres sit at half-integer coordinates, so the identity copies exactly
// and quarter turns move whole pixels. Nearest takes the source pixel containing the mapped
// centre; linear interpolates between source pixel centres with weights in 1/256 steps.
// The result does not depend on dst's clip rectangle or on the thread count.
void Transform(TBitmap32& dst, const TBitmap32& src, const TAffineTransformation& t);

// A grid of 16.16 fixed-point vectors.
class TVectorMap {
 public:
  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  // A new size clears every vector to zero; the same size keeps the vectors.
  void SetSize(int width, int height);
  void Clear();
  TFixedPoint& At(int x, int y) { return v_[std::size_t(y) * width_ + x]; }
  const TFixedPoint& At(int x, int y) const { return v_[std::size_t(y) * width_ + x]; }
  TFixedPoint* Row(int y) { return v_.data() + std::size_t(y) * width_; }
  const TFixedPoint* Row(int y) const { return v_.data() + std::size_t(y) * width_; }
  // Bilinear interpolation at a 16.16 position (cell (i, j) sits at (i, j)); cells outside the
  // map count as zero vectors. Each component is the exact weighted sum rounded once to the
  // nearest 1/65536, halves upwards.
  TFixedPoint FixedVectorX(TFixed x, TFixed y) const;

 private:
  int width_ = 0, height_ = 0;
  std::vector<TFixedPoint> v_;
};

// Destination p samples the source at p + V(p). Source and mapping rectangles are both the
// map's bounds, so no scaling is involved.
class TRemapTransformation {
 public:
  TVectorMap& VectorMap() { return map_; }
  const TVectorMap& VectorMap() const { return map_; }

 private:
  TVectorMap map_;
};

// Renders only the rectangle r (clipped to dst, to its clip rectangle and to the map) of dst
// from src through the remap: pixel (x, y) samples src at (x + Vx, y + Vy), pixel centres at
// integer positions (nearest: floor(position + 0.5); linear: 1/256 weights between centres);
// taps outside src's clip rectangle read its outer colour. Combined with src's draw mode,
// combine mode and master alpha.
void Transform(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t, const TRect& r);

}  // namespace gr
