#pragma once
// Distortion brushes (putty, warp, twirl), the distortion effects and the caricature templates.
//
// A brush map is a square grid of 16.16 displacements describing one application of a brush.
// Every application composes the map into a displacement field over the layer and re-renders
// the brush's square from a copy of the layer taken when the stroke began, so a stroke
// resamples the picture only once however long it lasts. Field and copy are kept in tiles made
// when an application first reaches them: a stroke holds memory for the area it brushed.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "effects/GenericBrush.h"
#include "gr/Bitmap32.h"
#include "gr/Color32.h"
#include "gr/Transforms.h"

namespace effects {

// Canvas tool codes of the three brushes.
constexpr int ToolPutty = 192;
constexpr int ToolWarp = 193;
constexpr int ToolTwirl = 194;

enum class TBrushToolMode { btmLeft, btmRight };

// Brush maps; the map's size is the caller's. A map narrower or lower than two cells has no
// defined cell spacing and is filled with zero vectors (a brush that moves nothing).
void BuildPuttyMap(gr::TVectorMap& Map, const TGenericBrush& Brush);
void BuildWarpMap(gr::TVectorMap& Map, const TGenericBrush& Brush, TBrushToolMode Mode);
void BuildTwirlMap(gr::TVectorMap& Map, const TGenericBrush& Brush, TBrushToolMode Mode);
void BuildWarpEffectMap(gr::TVectorMap& Map, const TGenericBrush& Brush, bool WarpIn);

// Composes Map, each vector scaled by (kx, ky) with FixedMul, into Field with the map's top-left
// cell at P: the new field maps p to the old field's source position of p + b. Only the cells
// on the field are used; Scratch is grown to the map's size when smaller. Returns the used
// rectangle in field coordinates (empty when the map lies entirely off the field).
gr::TRect ComposeBrushMap(gr::TVectorMap& Field, const gr::TVectorMap& Map, gr::TVectorMap& Scratch, gr::TPoint P,
                          gr::TFixed kx, gr::TFixed ky);

// The interactive brushes' state: brush shape and maps, the accumulated field, the stroke's
// start copy and the positions of a stroke. The main window forwards its events here and keeps
// only the timer and the repaint.
class TDistortionStroke {
 public:
  TGenericBrush& GenericBrush() { return FGenericBrush; }
  const TGenericBrush& GenericBrush() const { return FGenericBrush; }

  // Rebuilds the brush from the panel's size and effect (-100 .. 100) for the active tool.
  // Returns whether the brush outline is to take OutlineRadius(Size, view scale) and the view
  // scale: false, with the maps left as they were, when there is no outline or Size <= 0.
  bool UpdateBrush(int Tool, int Size, int Effect, bool HasOutline);
  static int OutlineRadius(int Size, double ViewScale);
  int Tool() const { return FTool; }

  // Selects the map of the button held (the left one when both are) and returns true; with
  // no button held returns false and keeps the mode.
  bool SetBrushMode(bool LeftHeld, bool RightHeld);
  TBrushToolMode BrushMode() const { return FBrushMode; }

  // A new stroke on the layer, at every mouse down and on a layer change: the field is zero
  // and the start copy is the layer as it is now (both taken tile by tile as they are reached).
  void Prepare(const gr::TBitmap32& Layer);
  // Side of the square tiles of field and start copy, in layer pixels.
  static constexpr int TileSize = 64;
  // The top-left brush cell for a point in layer pixels.
  gr::TPoint PositionFor(gr::TPoint LayerPoint) const;

  // Mouse down: prepares the stroke; with a button held and a brush tool active, applies the
  // brush once at the point and starts the timer. Returns the rectangle of the layer to repaint.
  gr::TRect MouseDown(gr::TBitmap32& Layer, bool LeftHeld, bool RightHeld, gr::TPoint LayerPoint);
  void MouseMove(gr::TPoint LayerPoint) { FBrushPos = PositionFor(LayerPoint); }
  // One application at the current position while the timer runs.
  gr::TRect TimerTick(gr::TBitmap32& Layer);
  void MouseUp() { FTimerEnabled = false; }
  bool TimerEnabled() const { return FTimerEnabled; }
  static constexpr int TimerInterval = 50;  // ms

  // One application at BrushPos(); the layer must be the one last prepared.
  gr::TRect ApplyBrush(gr::TBitmap32& Layer);

  // Putty uses the left map for either button.
  const gr::TVectorMap& BrushMap(TBrushToolMode Mode) const { return FComicBrushMap[int(Mode)]; }
  const gr::TVectorMap& ActiveMap() const;
  const gr::TVectorMap& ComicMap() const { return FComicMap; }
  // The field at a layer pixel: zero where no application reached.
  gr::TFixedPoint FieldAt(int x, int y) const;
  // Bytes held by the tiles of field and start copy.
  std::size_t HeldBytes() const;
  gr::TPoint BrushPos() const { return FBrushPos; }
  gr::TPoint BrushSrc() const { return FBrushSrc; }
  gr::TFixedPoint LastDelta() const { return FLastDelta; }

 private:
  // The rectangle r of the field (zero where there is no tile) into a map of r's size.
  void ReadField(const gr::TRect& r, gr::TVectorMap& out) const;
  // The cells of `in` at rectangle r (of in's origin o) into the field's tiles.
  void WriteField(const gr::TRect& r, const gr::TVectorMap& in, gr::TPoint o);
  // Copies the layer into start tiles over r where there are none yet.
  void KeepStart(const gr::TBitmap32& Layer, const gr::TRect& r);
  // The rectangle r of the start copy into out (the layer where no tile was taken).
  void ReadStart(const gr::TBitmap32& Layer, const gr::TRect& r, gr::TBitmap32& out) const;

  TGenericBrush FGenericBrush;
  std::array<gr::TVectorMap, 2> FComicBrushMap;
  gr::TVectorMap FComicMap;
  // The layer's size, clip and drawing of the start copy, and the tiles in rows.
  int FWidth = 0, FHeight = 0, FTilesX = 0;
  gr::TRect FStartClip{};
  gr::TColor32 FStartOuter = 0;
  gr::TResamplerKind FStartResampler = gr::TResamplerKind::Nearest;
  std::vector<std::unique_ptr<gr::TFixedPoint[]>> FFieldTiles;
  std::vector<std::unique_ptr<gr::TColor32[]>> FStartTiles;
  // Windows of one application, kept between applications.
  gr::TVectorMap FWindowField;
  gr::TRemapTransformation FWindowRemap;
  gr::TBitmap32 FWindowSource, FWindowOut;
  gr::TPoint FBrushPos, FBrushSrc;
  gr::TFixedPoint FLastDelta;
  TBrushToolMode FBrushMode = TBrushToolMode::btmLeft;
  int FTool = 0;
  bool FTimerEnabled = false;
};

// A brush moved along a straight path from SrcPoint to DestPoint in Steps applications.
class TDistortionEffect {
 public:
  TDistortionEffect(gr::TPoint SrcPoint, gr::TPoint DestPoint, int Radius, int Steps);
  virtual ~TDistortionEffect() = default;

  gr::TPoint SrcPoint() const { return FSrcPoint; }
  void SetSrcPoint(gr::TPoint p) { FSrcPoint = p; }
  gr::TPoint DestPoint() const { return FDestPoint; }
  void SetDestPoint(gr::TPoint p) { FDestPoint = p; }
  int Radius() const { return FRadius; }
  void SetRadius(int r) { FRadius = r; }
  int Steps() const { return FSteps; }
  void SetSteps(int s) { FSteps = s; }

  // Applies the effect to Bmp in place; Steps <= 0 leaves it unchanged.
  void Apply(gr::TBitmap32& Bmp) const;

  // Sets the brush's pressure and fills Map (sized by the caller).
  virtual void BuildBrushMap(gr::TVectorMap& Map, TGenericBrush& Brush) const = 0;
  virtual void GetStepFactors(gr::TPoint Current, gr::TPoint Previous, gr::TFixed& FactorX,
                              gr::TFixed& FactorY) const = 0;

 private:
  gr::TPoint FSrcPoint, FDestPoint;
  int FRadius, FSteps;
};

class TPuttyEffect : public TDistortionEffect {
 public:
  using TDistortionEffect::TDistortionEffect;
  void BuildBrushMap(gr::TVectorMap& Map, TGenericBrush& Brush) const override;
  // The step's movement (previous minus current), in 16.16.
  void GetStepFactors(gr::TPoint Current, gr::TPoint Previous, gr::TFixed& FactorX,
                      gr::TFixed& FactorY) const override;
};

class TWarpEffect : public TDistortionEffect {
 public:
  TWarpEffect(gr::TPoint SrcPoint, gr::TPoint DestPoint, int Radius, int Steps, bool WarpIn);
  bool WarpIn() const { return FWarpIn; }
  void SetWarpIn(bool w) { FWarpIn = w; }
  void BuildBrushMap(gr::TVectorMap& Map, TGenericBrush& Brush) const override;
  // Always 1.0.
  void GetStepFactors(gr::TPoint Current, gr::TPoint Previous, gr::TFixed& FactorX,
                      gr::TFixed& FactorY) const override;

 private:
  bool FWarpIn;
};

enum class TFaceFeature : unsigned char { ffNone, ffLeftEye, ffRightEye, ffNose, ffLeftMouthCorner, ffRightMouthCorner };

// Indexed by feature - 1 (ffLeftEye first); relative to the face rectangle's top-left corner.
using TFaceFeaturePoints = std::array<gr::TPoint, 5>;
inline gr::TPoint& FeaturePoint(TFaceFeaturePoints& p, TFaceFeature f) { return p[int(f) - 1]; }
inline const gr::TPoint& FeaturePoint(const TFaceFeaturePoints& p, TFaceFeature f) { return p[int(f) - 1]; }

// Maps an effect's points and radius from the template's reference frame into the picture.
using TDistortionTemplateMapEvent =
    std::function<void(gr::TPoint& Src, gr::TPoint& Dest, int& Radius, TFaceFeature FaceFeature)>;

struct TFaceFeatureEffect {
  TFaceFeatureEffect(std::unique_ptr<TDistortionEffect> Effect, TFaceFeature FaceFeature)
      : FEffect(std::move(Effect)), FFaceFeature(FaceFeature) {}
  std::unique_ptr<TDistortionEffect> FEffect;
  TFaceFeature FFaceFeature;
};

class TDistortionTemplate {
 public:
  void AddEffect(std::unique_ptr<TDistortionEffect> Effect, TFaceFeature FaceFeature);
  // Putty steps are -1: a third of the mapped path's length.
  void AddPuttyEffect(int SrcX, int SrcY, int DestX, int DestY, int Radius, TFaceFeature FaceFeature);
  // Steps -1 means 15.
  void AddWarpEffect(int SrcX, int SrcY, int DestX, int DestY, int Radius, bool WarpIn, int Steps,
                     TFaceFeature FaceFeature);
  // Applies every effect in list order, each mapped by MapEvent (none: unmapped). Every effect
  // gets its own points, radius and steps back afterwards, also when an error passes.
  void Apply(gr::TBitmap32& Bmp, const TDistortionTemplateMapEvent& MapEvent);

  const std::vector<TFaceFeatureEffect>& Effects() const { return FFaceFeatureEffects; }

 private:
  std::vector<TFaceFeatureEffect> FFaceFeatureEffects;
};

using TDistortionTemplates = std::vector<std::unique_ptr<TDistortionTemplate>>;
// The built-in lists; the first template of each is empty ("Original").
TDistortionTemplates CreateAutoFaceFeatureTemplates();     // 14, reference frame 800 x 1000
TDistortionTemplates CreateManualFaceFeatureTemplates();   // 5, tied to the clicked features

// Places the reference frame on the face rectangle.
TDistortionTemplateMapEvent AutoMapEvent(const gr::TRect& FaceRect);
// Places each effect on its feature, scaled by the eyes' distance over 266.66666.
TDistortionTemplateMapEvent ManualMapEvent(const gr::TRect& FaceRect, const TFaceFeaturePoints& Points);

// Applies a template to a private bitmap on its own thread, started at once. None of the three
// is owned; they must outlive the thread and stay untouched while it runs.
class TWorkThread {
 public:
  TWorkThread(TDistortionTemplate& Template, gr::TBitmap32& Bmp, TDistortionTemplateMapEvent MapEvent);
  ~TWorkThread();  // waits for the end
  TWorkThread(const TWorkThread&) = delete;
  TWorkThread& operator=(const TWorkThread&) = delete;

  // 0 while running, 1 when done, -1 when an error ended it.
  int ReturnValue() const { return FReturnValue.load(std::memory_order_acquire); }
  void WaitFor();

 private:
  void Execute();
  TDistortionTemplate& FTemplate;
  gr::TBitmap32& FBmp;
  TDistortionTemplateMapEvent FMapEvent;
  std::atomic<int> FReturnValue{0};
  std::thread FThread;
};

}  // namespace effects
