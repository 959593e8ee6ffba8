#pragma once
// The comic print: a cyan-magenta-yellow halftone of ink squares, black and paper areas and
// smoothed black edge lines, chained by TComicEffect.
#include <functional>
#include <memory>

#include "effects/xImageFilters.h"

namespace effects {

// Halftone in a grid of N x N cells: each cell becomes paper with yellow, magenta and cyan ink
// squares whose areas make up the cell's deficit of blue, green and red against the paper.
class THalftoneEffect {
 public:
  // The cell size is clamped to 2..50.
  THalftoneEffect(TColor32 paperColor, int halftoneCellSize);
  // Leaves bitmaps narrower or lower than one cell unchanged.
  void Halftone(TBitmap32& bmp) const;
  // The halftone of src into dst (which may be src), sized like src; rowDone(y, row), when
  // given, sees each finished row of dst, from any thread.
  void HalftoneInto(const TBitmap32& src, TBitmap32& dst, const std::function<void(int y, TColor32* row)>& rowDone) const;
  TColor32 PaperColor() const { return FPaperColor; }
  int HalftoneCellSize() const { return FHalftoneCellSize; }

 private:
  TColor32 FPaperColor;
  int FHalftoneCellSize;
};

class TComicEffect {
 public:
  // Works on an auto-levelled copy of bmp (an empty picture when bmp is null).
  explicit TComicEffect(const TBitmap32* bmp);
  ~TComicEffect();
  TComicEffect(const TComicEffect&) = delete;
  TComicEffect& operator=(const TComicEffect&) = delete;

  // The comic print of the working copy into out, with the input's draw mode and alpha.
  void Comic(TBitmap32& out) const;

  // Colour setters keep red, green and blue only (alpha 0); the others clamp to their ranges.
  TColor32 PaperColor() const { return FPaperColor; }
  void SetPaperColor(TColor32 c) { FPaperColor = c & 0x00FFFFFFu; }
  TColor32 BlackColor() const { return FBlackColor; }
  void SetBlackColor(TColor32 c) { FBlackColor = c & 0x00FFFFFFu; }
  int BlendOriginal() const { return FBlendOriginal; }
  void SetBlendOriginal(int v);         // 0..100
  int HalftoneCellSize() const { return FHalftoneCellSize; }
  void SetHalftoneCellSize(int v);      // 2..50
  double Bright() const { return FBright; }
  void SetBright(double v);             // 0..100
  int TresholdBlack() const { return FTresholdBlack; }
  void SetTresholdBlack(int v);         // 0..255
  int TresholdWhite() const { return FTresholdWhite; }
  void SetTresholdWhite(int v);         // 0..255
  int EdgesSmoothSize() const { return FEdgesSmoothSize; }
  void SetEdgesSmoothSize(int v);       // 1..12
  int PrevittLineSize() const { return FPrevittLineSize; }
  void SetPrevittLineSize(int v);       // 1..15
  int PrevittShift() const { return FPrevittShift; }
  void SetPrevittShift(int v);          // 1..15
  int PrevittTreshold() const { return FPrevittTreshold; }
  void SetPrevittTreshold(int v);       // 0..255
  bool DetectBackground() const { return FDetectBackground; }
  void SetDetectBackground(bool v) { FDetectBackground = v; }
  int DBSmoothSize() const { return FDBSmoothSize; }
  void SetDBSmoothSize(int v);          // 1..12
  int DBInks() const { return FDBInks; }
  void SetDBInks(int v);                // 3..32
  int BGInkIndex() const { return FBGInkIndex; }
  void SetBGInkIndex(int v);            // 0..DBInks - 1

 private:
  std::unique_ptr<TBitmap32> FBmp;
  TColor32 FPaperColor = 0xFFFFFFFFu;
  TColor32 FBlackColor = 0x00000000u;
  int FBlendOriginal = 0;
  int FHalftoneCellSize = 4;
  double FBright = 1.4;
  int FTresholdBlack = 50;
  int FTresholdWhite = 255;
  int FEdgesSmoothSize = 3;
  int FPrevittLineSize = 3;
  int FPrevittShift = 3;
  int FPrevittTreshold = 100;
  bool FDetectBackground = false;
  int FDBSmoothSize = 3;
  int FDBInks = 7;
  int FBGInkIndex = 0;
};

// The comic print settings in the order the stamp takes them; Bright is single precision.
struct TStampPreset {
  float Bright;
  int ThresholdBlack, EdgesSmooth, HalftoneCellSize, ThresholdWhite, PrevittLine, DBSmooth, BlendOriginal,
      PrevittShift, Inks, PrevittThreshold, InkIndex;
};

// The six comic print presets of the effects gallery.
inline constexpr TStampPreset kStampPresets[6] = {
    {1.4f, 50, 5, 4, 250, 3, 5, 100, 2, 12, 80, 0},  {1.4f, 100, 5, 4, 250, 3, 5, 100, 2, 12, 80, 0},
    {1.4f, 50, 5, 4, 250, 3, 5, 40, 2, 12, 80, 0},   {1.4f, 50, 5, 7, 250, 3, 5, 40, 2, 12, 80, 0},
    {3.0f, 50, 5, 4, 220, 3, 5, 100, 2, 6, 63, 13},  {1.4f, 50, 5, 2, 250, 3, 5, 100, 2, 12, 80, 0},
};

// The comic print of image in place: white paper, dark grey (64) black, no background detection.
void StampImage(TBitmap32& image, const TStampPreset& p);

}  // namespace effects
