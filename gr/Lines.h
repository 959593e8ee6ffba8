#pragma once
// Lines, dashed lines and rectangle outlines on a TBitmap32.
//
// Pixel (x, y) is centred on the integer position (x, y). Anti-aliased lines step one pixel at a
// time along their major axis, from the rounded start to the rounded end, and share each step's
// coverage between the two pixels nearest the exact line across the minor axis. Drawing blends
// with the bitmap's combine mode and master alpha (as SetPixelTS does), with the colour's alpha
// scaled by the coverage, and stays inside the bitmap's clip rectangle. Unless `last` is set, a
// line leaves its end pixel out, so joined lines draw every pixel once.
#include <utility>
#include <vector>

#include "gr/Bitmap32.h"
#include "gr/Color32.h"

namespace gr {

// A colour pattern for dashed lines. Each drawn pixel (each step along a line) takes
// Pattern[floor(Counter) mod n] and then advances Counter by Step; the counter carries on
// from one line to the next. A line takes step i's colour from the counter at its start plus
// i * Step (in double precision), so clipping never shifts the pattern. An empty pattern draws
// nothing.
struct TStipple {
  std::vector<TColor32> Pattern;
  float Step = 1;
  float Counter = 0;

  TStipple() = default;
  TStipple(std::vector<TColor32> pattern, float step = 1, float counter = 0)
      : Pattern(std::move(pattern)), Step(step), Counter(counter) {}
  // The colour at the counter (0 for an empty pattern), and i steps further on.
  TColor32 Color() const { return ColorAt(0); }
  TColor32 ColorAt(double i) const;
  // The colour at the counter, then one step on.
  TColor32 Next();
  // Moves the counter by n steps, kept within 0 <= Counter < pattern length.
  void Advance(float steps);
};

// Anti-aliased lines between 16.16 fixed-point and float end points.
void LineXS(TBitmap32& b, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TColor32 c, bool last = false);
void LineFS(TBitmap32& b, float x1, float y1, float x2, float y2, TColor32 c, bool last = false);
// Anti-aliased dashed lines: each step's colour comes from the stipple.
void LineXSP(TBitmap32& b, TFixed x1, TFixed y1, TFixed x2, TFixed y2, TStipple& s, bool last = false);
void LineFSP(TBitmap32& b, float x1, float y1, float x2, float y2, TStipple& s, bool last = false);

// Straight dashed lines from (x1, y) to (x2, y) and from (x, y1) to (x, y2), both ends included,
// in the direction given.
void HorzLineTSP(TBitmap32& b, int x1, int y, int x2, TStipple& s);
void VertLineTSP(TBitmap32& b, int x, int y1, int y2, TStipple& s);

// Outline of the pixels of r (right and bottom exclusive): written plainly, blended, or dashed
// clockwise from the top-left pixel (top edge, right, bottom, left), every pixel once.
void FrameRectS(TBitmap32& b, const TRect& r, TColor32 c);
void FrameRectTS(TBitmap32& b, const TRect& r, TColor32 c);
void FrameRectTSP(TBitmap32& b, const TRect& r, TStipple& s);

// A pen over a bitmap: MoveTo sets the position, LineTo draws an anti-aliased line from it
// (its end pixel left out) and moves there.
class TLinePen {
 public:
  explicit TLinePen(TBitmap32& b) : b_(b) {}
  TColor32 Color() const { return color_; }
  void SetColor(TColor32 c) { color_ = c; }
  TFixedPoint Position() const { return pos_; }
  void MoveToX(TFixed x, TFixed y) { pos_ = TFixedPoint{x, y}; }
  void MoveToF(float x, float y);
  void LineToXS(TFixed x, TFixed y);
  void LineToFS(float x, float y);

 private:
  TBitmap32& b_;
  TColor32 color_ = clBlack32;
  TFixedPoint pos_{};
};

// Float to 16.16, rounded to nearest (ties to even), saturated to the TFixed range; NaN gives 0.
TFixed FloatToFixed(float v);

}  // namespace gr
