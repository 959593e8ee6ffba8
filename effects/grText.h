#pragma once
// Layer-style text effects: drop shadow, outer glow, bevel and emboss, stroke, composed around
// the opaque shape of a source bitmap into a larger bitmap.
#include <cstdint>
#include <memory>
#include <vector>

#include "gr/Bitmap32.h"

namespace fx {

// Pixels an effect needs beyond the source on each side.
struct TDeltaSize {
  std::uint16_t dTop = 0, dLeft = 0, dRight = 0, dBottom = 0;
  friend bool operator==(const TDeltaSize&, const TDeltaSize&) = default;
};
using TOpacity = int;  // 0 .. 255
enum class TBEStrokePosition { bspInside, bspOutside, bspCenter };

// A point of an edge list; a point above the first row (y = -1) stands for no pixel.
struct TOpaqEdgePixel {
  int eX = 0, eY = 0;
};
using TOpaqEdgePixels = std::vector<TOpaqEdgePixel>;

// One scan for the points where rows enter and leave the opaque shape (alpha 0 is transparent).
TOpaqEdgePixels FindEdgePixels(const gr::TBitmap32& B);
// Sets every transparent 8-neighbour of the listed points to C; returns those pixels.
TOpaqEdgePixels GrowEdge(gr::TBitmap32& B, gr::TColor32 C, const TOpaqEdgePixels& L);
// In place, rows from the top: blue, green and red become the truncated average of the four
// diagonal samples at distance r (coordinates kept in the bitmap). Alpha is kept.
void BlurColors(gr::TBitmap32& B, int r);

// Src is the caller's bitmap; Dst is the caller's when set, else the effect's own.
class TBEEffect {
 public:
  virtual ~TBEEffect() = default;
  const gr::TBitmap32* Src() const { return FSrc; }
  void SetSrc(const gr::TBitmap32* s) { FSrc = s; }
  gr::TBitmap32* Dst();
  void SetDst(gr::TBitmap32* d) { FDst = d; }
  const TDeltaSize& GeneralDeltaSize() const { return FGeneralDeltaSize; }
  void SetGeneralDeltaSize(const TDeltaSize& d) { FGeneralDeltaSize = d; }
  virtual TDeltaSize GetDeltaSize() = 0;

 protected:
  // Dst cleared to the source's size plus the general margins, in blend draw mode.
  gr::TBitmap32& PrepareDst();
  TDeltaSize FGeneralDeltaSize;
  const gr::TBitmap32* FSrc = nullptr;

 private:
  gr::TBitmap32* FDst = nullptr;
  std::unique_ptr<gr::TBitmap32> FOwnDst;
};

// round(sin(arccos(i / size)) * opacity) for i = 0 .. size - 1.
std::vector<std::uint8_t> RingAlphas(int size, TOpacity opacity);

class TBEDropShadow : public TBEEffect {
 public:
  gr::TColor32 Color() const { return FColor; }
  void SetColor(gr::TColor32 c) { FColor = c; }
  int Angle() const { return FAngle; }
  void SetAngle(int a) { FAngle = std::uint16_t(a); }
  int Distance() const { return FDistance; }
  void SetDistance(int d) { FDistance = d; }
  TOpacity Opacity() const { return FOpacity; }
  void SetOpacity(TOpacity o);
  int Size() const { return FSize; }
  void SetSize(int s) { FSize = std::uint16_t(s); }
  int X() const { return FX; }
  int Y() const { return FY; }
  const std::vector<std::uint8_t>& AntiAliasingAlfa() const { return FAntiAliasingAlfa; }

  TDeltaSize GetDeltaSize() override;
  void MakeDropShadow();

 private:
  void UpdateOffsets();
  int FX = 0, FY = 0;
  std::vector<std::uint8_t> FAntiAliasingAlfa;
  int FDistance = 10;
  gr::TColor32 FColor = 0xFF000000u;
  std::uint16_t FSize = 5;
  std::uint16_t FAngle = 135;
  TOpacity FOpacity = 225;
};

class TBEOuterGlow : public TBEEffect {
 public:
  gr::TColor32 Color() const { return FColor; }
  void SetColor(gr::TColor32 c) { FColor = c; }
  TOpacity Opacity() const { return FOpacity; }
  void SetOpacity(TOpacity o);
  int Size() const { return FSize; }
  void SetSize(int s) { FSize = std::uint16_t(s); }

  TDeltaSize GetDeltaSize() override;
  void MakeOuterGlow();

 private:
  gr::TColor32 FColor = 0xFF000000u;
  std::uint16_t FSize = 5;
  TOpacity FOpacity = 225;
};

class TBEStroke : public TBEEffect {
 public:
  gr::TColor32 Color() const { return FColor; }
  void SetColor(gr::TColor32 c) { FColor = c; }
  TBEStrokePosition Position() const { return FPosition; }
  void SetPosition(TBEStrokePosition p) { FPosition = p; }
  TOpacity Opacity() const { return FOpacity; }
  void SetOpacity(TOpacity o);
  int Size() const { return FSize; }
  void SetSize(int s) { FSize = std::uint16_t(s); }

  TDeltaSize GetDeltaSize() override;
  // Size one-pixel rings: outside the shape, inside its edge, or half and half for centre.
  void MakeStroke();

 private:
  gr::TColor32 FColor = 0xFFFFFFFFu;
  std::uint16_t FSize = 2;
  TBEStrokePosition FPosition = TBEStrokePosition::bspOutside;
  TOpacity FOpacity = 225;
};

// Highlights the shape's edges facing the light and shades those facing away, inside the shape.
class TBEBevelAndEmboss : public TBEEffect {
 public:
  int Angle() const { return FAngle; }
  void SetAngle(int a) { FAngle = std::uint16_t(a); }
  int Altitude() const { return FAltitude; }
  void SetAltitude(int a) { FAltitude = std::int16_t(a); }
  int Depth() const { return FDepth; }
  void SetDepth(int d) { FDepth = d; }
  int Size() const { return FSize; }
  void SetSize(int s) { FSize = std::uint16_t(s); }
  int Soften() const { return FSoften; }
  void SetSoften(int s) { FSoften = std::uint16_t(s); }

  TDeltaSize GetDeltaSize() override { return TDeltaSize{}; }
  // A transparent layer of white (lit) and black (shaded) pixels over the shape's edge band.
  void MakeBevelAndEmboss();

 private:
  std::uint16_t FAngle = 135;
  std::int16_t FAltitude = 30;
  int FDepth = 100;
  std::uint16_t FSize = 5;
  std::uint16_t FSoften = 2;
};

class TBlendingEffects {
 public:
  bool CheckedDropShadow = false, CheckedOuterGlow = false, CheckedBevelAndEmboss = false, CheckedStroke = false;

  TBEDropShadow& DropShadow() { return FDropShadow; }
  TBEOuterGlow& OuterGlow() { return FOuterGlow; }
  TBEBevelAndEmboss& BevelAndEmboss() { return FBevelAndEmboss; }
  TBEStroke& Stroke() { return FStroke; }
  const gr::TBitmap32* Src() const { return FSrc; }
  void SetSrc(const gr::TBitmap32* s) { FSrc = s; }
  gr::TBitmap32* Dst() { return FDst ? FDst : FOwnDst.get(); }
  void SetDst(gr::TBitmap32* d) { FDst = d; }

  // The last enabled effect's margins that cover every side of the margins before it.
  TDeltaSize DSize();
  // Dst becomes the source, enlarged by DSize, with the enabled effects composed around it.
  // Throws std::invalid_argument without a source.
  void MakeBlendingEffects();

 private:
  TBEDropShadow FDropShadow;
  TBEOuterGlow FOuterGlow;
  TBEBevelAndEmboss FBevelAndEmboss;
  TBEStroke FStroke;
  const gr::TBitmap32* FSrc = nullptr;
  gr::TBitmap32* FDst = nullptr;
  std::unique_ptr<gr::TBitmap32> FOwnDst;
};

// The text shadow command: the picture with the default drop shadow, in its enlarged size.
void ApplyTextShadow(gr::TBitmap32& picture);

}  // namespace fx
