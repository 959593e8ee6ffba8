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

  void Clear();  // identity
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
  // Destination to source.
  TFloatPoint ReverseTransform(const TFloatPoint& p) const;
  TPoint ReverseTransform(const TPoint& p) const;  // rounded to the nearest source pixel
  void ReverseTransformFloat(double x, double y, double& ox, double& oy) const;

  // x' = m[0][0] x + m[1][0] y + m[2][0];  y' = m[0][1] x + m[1][1] y + m[2][1]
  double Matrix(int col, int row) const { return m_[col][row]; }

 private:
  void Multiply(const double other[3][3]);
  double m_[3][3];
  TFloatRect src_rect_{};
};

// Renders src into dst through t: every destination pixel inside dst's clip rectangle whose
// reverse-mapped position lies on the source (within t's source rectangle) is sampled with
// src's resampler (outside the source's clip rectangle it reads src's outer colour) and
// combined with src's draw mode, combine mode and master alpha.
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
  // Bilinear interpolation at a 16.16 position; cells outside the map count as zero vectors.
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
// from src through the remap, sampling with src's resampler and combining with src's
// draw mode, combine mode and master alpha.
void Transform(TBitmap32& dst, const TBitmap32& src, const TRemapTransformation& t, const TRect& r);

}  // namespace gr
