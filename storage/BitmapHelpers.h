#pragma once
// Small in-place operations on 32-bit bitmaps shared by the window, the frame and the tools.
#include <cstdint>
#include <memory>

#include "gr/Bitmap32.h"

namespace storage {

// Ramps the alpha of b around its opaque area over about `width` pixels, centred on the old
// edge. Pixel (x, y) of b may change only where master pixel (x + offset.Left, y + offset.Top)
// exists and is fully opaque; the two outermost rows and columns of b never change.
void FeatherEdges(gr::TBitmap32& b, int width, const gr::TBitmap32& master, const gr::TRect& offset);

// Writes every pixel within distance r of (cx, cy) (alpha included, no blending), leaves the
// combine mode at blend and announces the square around the centre as changed.
void FillCircle(gr::TBitmap32& b, int cx, int cy, int r, gr::TColor32 color);

// A plain one-pixel line from (x1, y1) to (x2, y2), both ends included, clipped to the bitmap.
void DrawLine(gr::TBitmap32& b, int x1, int y1, int x2, int y2, gr::TColor32 color);

// A two-pixel aliased outline of the ellipse inside r; right and bottom are used as they are.
void DrawEllipseOutline(gr::TBitmap32& b, const gr::TRect& r, gr::TColor32 color);

// n x n squares from the rectangle's top-left corner, cut at its right and bottom; a square whose
// top-left pixel is (x, y) gets `first` when x xor y is even and `second` otherwise.
void FillCheckerboard(gr::TBitmap32& b, int n, gr::TColor32 first, const gr::TRect& r, gr::TColor32 second);
void FillCheckerboard(gr::TBitmap32& b, int n, gr::TColor32 first, gr::TColor32 second);

// Copies src's pixels opaquely to target's top-left corner, clipped to target; with `resize`
// the target takes src's size first.
void CopyTo(const gr::TBitmap32& src, gr::TBitmap32& target, bool resize);
// The target becomes the rectangle's size and receives its pixels (parts outside src stay
// transparent black); it takes src's draw mode and resampler.
void CopyRectTo(const gr::TBitmap32& src, const gr::TRect& r, gr::TBitmap32& target);
std::unique_ptr<gr::TBitmap32> CopyRect(const gr::TBitmap32& src, const gr::TRect& r);

// Unchecked.
inline gr::TColor32 PixelAt(const gr::TBitmap32& b, int x, int y) { return b.Pixel(x, y); }

// A Windows colour (0x00BBGGRR) with the given alpha.
constexpr gr::TColor32 Color32WithAlpha(std::uint32_t color, unsigned alpha) {
  return gr::WinColorToColor32(color, alpha);
}

}  // namespace storage
