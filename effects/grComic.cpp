/*
 * Bends pictures with a field of 16.16 vectors that say, for each pixel, how far away its colour
 * is read. A brush is a small map of such vectors; composing it into the field and rendering again
 * from an unchanged source lets many applications add up without resampling the picture each time.
 * TDistortionStroke does this for the mouse, in the order UpdateBrush, MouseDown, TimerTick, and
 * keeps field and start picture in tiles made when needed. TDistortionEffect walks from one point
 * to another in steps, templates run lists of effects mapped onto a face, and TWorkThread runs a
 * template on its own thread.
 */
#include "effects/grComic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gr/ThreadPool.h"

namespace effects {

using gr::TBitmap32;
using gr::TFixed;
using gr::TFixedPoint;
using gr::TPoint;
using gr::TRect;
using gr::TVectorMap;

namespace {

// Round to nearest, ties to even (the default floating-point rounding mode).
long long RoundEven(double v) { return std::llrint(v); }
// In 16.16 a pixel is 65536, so 1.5 pixels become 98304.
TFixed ToFixed(double pixels) { return TFixed(std::llrint(pixels * 65536.0)); }

void ZeroMap(TVectorMap& map) {
  if (!map.Empty()) std::fill_n(map.Row(0), std::size_t(map.Width()) * map.Height(), TFixedPoint{});
}

// Calls cell(i, j, r, a, w, x, y) for every cell with its normalised radius r, angle a and brush
// weight w; the displacement (x, y) in pixels is stored rounded to 16.16.
template <class Cell>
void FillMap(TVectorMap& map, const TGenericBrush& brush, Cell cell) {
  const int W = map.Width(), H = map.Height();
  // A side of 1 would divide by zero below; a zero map displaces nothing.
  if (W < 2 || H < 2) {
    ZeroMap(map);
    return;
  }
  // The cell centres span -1 to 1 with both ends included: for W = 5 the step is 0.5 and the
  // columns lie at -1, -0.5, 0, 0.5 and 1.
  const float sx = 2.0f / float(W - 1), sy = 2.0f / float(H - 1);
  // Rows may be filled on several threads at once, so cell must not change shared state.
  gr::ParallelFor(
      H,
      [&](int begin, int end) {
        for (int j = begin; j < end; ++j) {
          const float ny = float(j) * sy - 1;
          TFixedPoint* row = map.Row(j);
          for (int i = 0; i < W; ++i) {
            const float nx = float(i) * sx - 1;
            const float r = std::hypot(nx, ny);
            const float a = std::atan2(ny, nx);
            const float w = brush.Weight(nx, ny);
            double x = 0, y = 0;
            cell(i, j, double(r), double(a), double(w), x, y);
            row[i] = TFixedPoint{ToFixed(x), ToFixed(y)};
          }
        }
      },
      8);
}

// The displacement that samples cell (i, j) from polar position (r, a) of the unit disc.
inline void PolarDisplacement(double r, double a, int i, int j, int W, int H, double w, double& x, double& y) {
  // Scales the disc position back to a column and subtracts the cell's own. With W = 5, r = 0.5
  // and a = 0 the column is 3, so cell 4 gets -1 times w. A cell's own (r, a) gives 0 up to
  // rounding.
  x = ((r * std::cos(a) + 1) * (W - 1) / 2 - i) * w;
  y = ((r * std::sin(a) + 1) * (H - 1) / 2 - j) * w;
}

double ButtonSign(TBrushToolMode mode) { return mode == TBrushToolMode::btmLeft ? 1.0 : -1.0; }

}  // namespace

// Holds just the weight, the same in x and y; direction and length come from the factors given to
// ComposeBrushMap.
void BuildPuttyMap(TVectorMap& Map, const TGenericBrush& Brush) {
  FillMap(Map, Brush, [](int, int, double, double, double w, double& x, double& y) { x = y = w; });
}

void BuildWarpMap(TVectorMap& Map, const TGenericBrush& Brush, TBrushToolMode Mode) {
  const double s = ButtonSign(Mode);
  const int W = Map.Width(), H = Map.Height();
  FillMap(Map, Brush, [=](int i, int j, double r, double a, double w, double& x, double& y) {
    // Before weighting, the shift grows from 0.01 at the centre to 0.1 at the rim. The left button
    // reads nearer the centre and so enlarges the picture; the right reads farther out and shrinks
    // it.
    const double rr = r - (0.9 * (r - 1) + 1) * s / 10;
    PolarDisplacement(rr, a, i, j, W, H, w, x, y);
  });
}

void BuildTwirlMap(TVectorMap& Map, const TGenericBrush& Brush, TBrushToolMode Mode) {
  const double s = ButtonSign(Mode);
  const int W = Map.Width(), H = Map.Height();
  FillMap(Map, Brush, [=](int i, int j, double r, double a, double w, double& x, double& y) {
    // Reads 0.2 radians, about 11.5 degrees, further round at the same radius; the right button
    // turns the other way.
    PolarDisplacement(r, a + 0.2 * s, i, j, W, H, w, x, y);
  });
}

void BuildWarpEffectMap(TVectorMap& Map, const TGenericBrush& Brush, bool WarpIn) {
  const int W = Map.Width(), H = Map.Height();
  FillMap(Map, Brush, [=](int i, int j, double r, double a, double w, double& x, double& y) {
    // The same shift as in BuildWarpMap, 0.01 to 0.1. WarpIn adds it, as the right button does
    // there, so the picture is drawn towards the centre.
    const double f = (1 - (1 - r) * 0.9) * 0.1;
    PolarDisplacement(WarpIn ? r + f : r - f, a, i, j, W, H, w, x, y);
  });
}

// Lays Map over Field with its top-left cell at P. With b the brush vector scaled by kx and ky, a
// covered cell becomes b plus the field's value at the cell moved by b. For b = 2 at cell 10 and a
// field value of 3 at cell 12, cell 10 becomes 5 and reads the source at 15. Returns the changed
// cells, right and bottom exclusive, or an empty rectangle when the map misses the field.
TRect ComposeBrushMap(TVectorMap& Field, const TVectorMap& Map, TVectorMap& Scratch, TPoint P, TFixed kx, TFixed ky) {
  const int W = Map.Width(), H = Map.Height();
  // The bounds count in map cells and include both ends: P.X = -3 with W = 10 on a wide field
  // gives 3 to 9.
  const int i0 = std::max(-P.X, 0), i1 = std::min(P.X + W - 1, Field.Width() - 1) - P.X;
  const int j0 = std::max(-P.Y, 0), j1 = std::min(P.Y + H - 1, Field.Height() - 1) - P.Y;
  if (i1 < i0 || j1 < j0) return TRect{};
  if (Scratch.Width() < W || Scratch.Height() < H)
    Scratch.SetSize(std::max(W, Scratch.Width()), std::max(H, Scratch.Height()));

  // Every used cell is read before any is written, so an application never reads its own output.
  const bool unit = kx == gr::FixedOne && ky == gr::FixedOne;
  gr::ParallelFor(
      j1 - j0 + 1,
      [&](int begin, int end) {
        for (int j = j0 + begin; j < j0 + end; ++j) {
          const TFixedPoint* m = Map.Row(j);
          TFixedPoint* out = Scratch.Row(j);
          const TFixed fy = TFixed(P.Y + j) * gr::FixedOne;
          const TFixedPoint* f = Field.Row(P.Y + j);
          for (int i = i0; i <= i1; ++i) {
            TFixedPoint b = m[i];
            if (!unit) b = TFixedPoint{gr::FixedMul(kx, b.X), gr::FixedMul(ky, b.Y)};
            if (b.X == 0 && b.Y == 0) {
              out[i] = f[P.X + i];  // interpolating at a cell's own position gives the cell
              continue;
            }
            const TFixedPoint v = Field.FixedVectorX(TFixed(P.X + i) * gr::FixedOne + b.X, fy + b.Y);
            out[i] = TFixedPoint{v.X + b.X, v.Y + b.Y};
          }
        }
      },
      16);
  const std::size_t n = std::size_t(i1 - i0 + 1);
  // Copies just the covered part of each row; the rest of Scratch may hold values from an earlier,
  // larger use.
  for (int j = j0; j <= j1; ++j) std::memcpy(Field.Row(P.Y + j) + P.X + i0, Scratch.Row(j) + i0, n * sizeof(TFixedPoint));
  return TRect{P.X + i0, P.Y + j0, P.X + i1 + 1, P.Y + j1 + 1};
}

namespace {

// The source of a re-render: drawn opaquely at full strength, so that the rendered square holds
// exactly the remapped picture whatever the layer's draw mode and opacity.
void MakeRenderSource(TBitmap32& b) {
  b.SetDrawMode(gr::TDrawMode::dmOpaque);
  b.SetMasterAlpha(255);
}

}  // namespace

// ---- interactive brushes ----

bool TDistortionStroke::UpdateBrush(int Tool, int Size, int Effect, bool HasOutline) {
  // The tool and the brush shape are stored even when the call returns false; in that case the
  // maps keep their former size and contents.
  FTool = Tool;
  FGenericBrush.SetPressure(0.5f);
  FGenericBrush.SetFeather(0.5f);
  // Effect is a percentage: 40 gives a pinch of 0.4, and the setter cuts values beyond -1 to 1.
  FGenericBrush.SetPinch(float(Effect) / 100);
  if (!HasOutline || Size <= 0) return false;
  for (auto& m : FComicBrushMap) m.SetSize(Size, Size);
  if (Tool == ToolPutty) {
    BuildPuttyMap(FComicBrushMap[0], FGenericBrush);
  } else if (Tool == ToolWarp || Tool == ToolTwirl) {
    // Both buttons' maps are made in advance, so a press merely picks one.
    for (TBrushToolMode mode : {TBrushToolMode::btmLeft, TBrushToolMode::btmRight}) {
      if (Tool == ToolWarp)
        BuildWarpMap(FComicBrushMap[int(mode)], FGenericBrush, mode);
      else
        BuildTwirlMap(FComicBrushMap[int(mode)], FGenericBrush, mode);
    }
  }
  FComicMap.SetSize(FComicBrushMap[0].Width(), FComicBrushMap[0].Height());
  return true;
}

// Halves tie to even: size 5 at scale 1 gives 2.5 and a radius of 2.
int TDistortionStroke::OutlineRadius(int Size, double ViewScale) { return int(RoundEven(Size / 2.0 * ViewScale)); }

bool TDistortionStroke::SetBrushMode(bool LeftHeld, bool RightHeld) {
  if (!LeftHeld && !RightHeld) return false;
  // Left wins when both buttons are held. With neither held, the earlier mode stays.
  FBrushMode = LeftHeld ? TBrushToolMode::btmLeft : TBrushToolMode::btmRight;
  return true;
}

const TVectorMap& TDistortionStroke::ActiveMap() const {
  // Only the left putty map is ever filled; the right button drags the same way.
  if (FTool == ToolPutty) return FComicBrushMap[0];
  return FComicBrushMap[int(FBrushMode)];
}

// Starts a stroke: forgets the previous one's tiles and records the size, clip, outer colour and
// resampler that the later rendering relies on.
void TDistortionStroke::Prepare(const TBitmap32& Layer) {
  FWidth = Layer.Width();
  FHeight = Layer.Height();
  FStartClip = Layer.ClipRect();
  FStartOuter = Layer.OuterColor();
  FStartResampler = Layer.Resampler();
  // Rounded up, so a partly filled tile at the right edge counts: a width of TileSize + 1 needs
  // two.
  FTilesX = (FWidth + TileSize - 1) / TileSize;
  const std::size_t tiles = std::size_t(FTilesX) * std::size_t((FHeight + TileSize - 1) / TileSize);
  // Cleared first because resize alone would keep old tiles; afterwards every entry is null.
  FFieldTiles.clear();
  FStartTiles.clear();
  FFieldTiles.resize(tiles);
  FStartTiles.resize(tiles);
}

namespace {

// Calls run(tile index, x0, x1, tx, ty) for every row y of r cut at tile edges: pixels x0..x1
// of row y lie in tile (tx, ty).
template <class Run>
void ForTileRuns(const TRect& r, int tilesX, int y, Run run) {
  // r must lie inside the layer: the divisions truncate toward zero, so a negative coordinate
  // would pick the wrong tile.
  constexpr int T = TDistortionStroke::TileSize;
  const int ty = y / T;
  for (int x = r.Left; x < r.Right;) {
    const int tx = x / T;
    const int end = std::min(r.Right, (tx + 1) * T);
    run(std::size_t(ty) * std::size_t(tilesX) + std::size_t(tx), x, end, tx, ty);
    x = end;
  }
}

}  // namespace

TFixedPoint TDistortionStroke::FieldAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return TFixedPoint{};
  const auto& tile = FFieldTiles[std::size_t(y / TileSize) * std::size_t(FTilesX) + std::size_t(x / TileSize)];
  // A tile that does not exist means no displacement, the same answer as outside the layer.
  return tile ? tile[std::size_t(y % TileSize) * TileSize + std::size_t(x % TileSize)] : TFixedPoint{};
}

// Counts whole tiles, also at the edges where part of a tile lies outside the layer; the window
// buffers are not included.
std::size_t TDistortionStroke::HeldBytes() const {
  std::size_t n = 0;
  for (const auto& t : FFieldTiles) n += t ? sizeof(TFixedPoint) * TileSize * TileSize : 0;
  for (const auto& t : FStartTiles) n += t ? sizeof(gr::TColor32) * TileSize * TileSize : 0;
  return n;
}

// Gathers r from the tiles into one continuous map whose cell (0, 0) is r's top-left. Missing
// tiles read as zero and are not created.
void TDistortionStroke::ReadField(const TRect& r, TVectorMap& out) const {
  out.SetSize(r.Width(), r.Height());
  for (int y = r.Top; y < r.Bottom; ++y) {
    TFixedPoint* row = out.Row(y - r.Top);
    ForTileRuns(r, FTilesX, y, [&](std::size_t t, int x0, int x1, int tx, int) {
      TFixedPoint* to = row + (x0 - r.Left);
      if (const auto& tile = FFieldTiles[t])
        std::memcpy(to, &tile[std::size_t(y % TileSize) * TileSize + std::size_t(x0 - tx * TileSize)],
                    std::size_t(x1 - x0) * sizeof(TFixedPoint));
      else
        std::fill_n(to, x1 - x0, TFixedPoint{});
    });
  }
}

// The point o is the field position of in's cell (0, 0), so in may be larger than r.
void TDistortionStroke::WriteField(const TRect& r, const TVectorMap& in, TPoint o) {
  for (int y = r.Top; y < r.Bottom; ++y) {
    const TFixedPoint* row = in.Row(y - o.Y);
    ForTileRuns(r, FTilesX, y, [&](std::size_t t, int x0, int x1, int tx, int) {
      auto& tile = FFieldTiles[t];
      // make_unique zeroes the array, so the cells of a new tile outside r still mean no
      // displacement.
      if (!tile) tile = std::make_unique<TFixedPoint[]>(std::size_t(TileSize) * TileSize);
      std::memcpy(&tile[std::size_t(y % TileSize) * TileSize + std::size_t(x0 - tx * TileSize)], row + (x0 - o.X),
                  std::size_t(x1 - x0) * sizeof(TFixedPoint));
    });
  }
}

// Must run before the layer is overwritten within r. It keeps whole tiles, even where r covers
// just a corner, because ReadStart takes a kept tile in preference to the layer.
void TDistortionStroke::KeepStart(const TBitmap32& Layer, const TRect& r) {
  constexpr int T = TileSize;
  for (int ty = r.Top / T; ty * T < r.Bottom; ++ty)
    for (int tx = r.Left / T; tx * T < r.Right; ++tx) {
      auto& tile = FStartTiles[std::size_t(ty) * std::size_t(FTilesX) + std::size_t(tx)];
      // Kept once per stroke; copying again would store pixels that are already distorted.
      if (tile) continue;
      tile = std::make_unique<gr::TColor32[]>(std::size_t(T) * T);
      // Untouched so far: the layer still holds the picture the stroke began with here.
      const int w = std::min(T, FWidth - tx * T), h = std::min(T, FHeight - ty * T);
      // Edge tiles are filled just as far as the layer reaches.
      for (int y = 0; y < h; ++y)
        std::memcpy(&tile[std::size_t(y) * T], Layer.ScanLine(ty * T + y) + tx * T, std::size_t(w) * 4);
    }
}

// Rebuilds the picture as the stroke found it: kept tiles where they exist, otherwise the layer
// itself, which has not been changed there.
void TDistortionStroke::ReadStart(const TBitmap32& Layer, const TRect& r, TBitmap32& out) const {
  out.SetSize(r.Width(), r.Height());
  for (int y = r.Top; y < r.Bottom; ++y) {
    gr::TColor32* row = out.ScanLine(y - r.Top);
    ForTileRuns(r, FTilesX, y, [&](std::size_t t, int x0, int x1, int tx, int) {
      const gr::TColor32* from = FStartTiles[t]
                                     ? &FStartTiles[t][std::size_t(y % TileSize) * TileSize + std::size_t(x0 - tx * TileSize)]
                                     : Layer.ScanLine(y) + x0;
      std::memcpy(row + (x0 - r.Left), from, std::size_t(x1 - x0) * 4);
    });
  }
}

TPoint TDistortionStroke::PositionFor(TPoint LayerPoint) const {
  const TVectorMap& m = ActiveMap();
  // The top-left cell that centres the map on the point: a map 50 wide at x = 100 starts at 75.
  return TPoint{LayerPoint.X - m.Width() / 2, LayerPoint.Y - m.Height() / 2};
}

TRect TDistortionStroke::MouseDown(TBitmap32& Layer, bool LeftHeld, bool RightHeld, TPoint LayerPoint) {
  Prepare(Layer);
  if (FTool < ToolPutty || FTool > ToolTwirl || !SetBrushMode(LeftHeld, RightHeld)) return TRect{};
  // Equal positions and a zero last delta make the first putty application move nothing; dragging
  // starts once the position changes.
  FBrushPos = FBrushSrc = PositionFor(LayerPoint);
  FLastDelta = TFixedPoint{};
  const TRect r = ApplyBrush(Layer);
  FTimerEnabled = true;
  return r;
}

TRect TDistortionStroke::TimerTick(TBitmap32& Layer) { return FTimerEnabled ? ApplyBrush(Layer) : TRect{}; }

namespace {

// How far, in whole pixels, a 16.16 displacement of at most m in size reaches from its cell.
int Reach(std::int64_t m) { return int((m + 65535) >> 16) + 1; }

}  // namespace

// Applies the brush once at FBrushPos: composes its map into the field, then renders the square
// again from the start picture. Both steps work on windows cut out of the tiles, sized by the
// longest displacement involved. Returns the changed cells.
TRect TDistortionStroke::ApplyBrush(TBitmap32& Layer) {
  const TVectorMap& map = ActiveMap();
  const TPoint P = FBrushPos;
  TFixed kx = gr::FixedOne, ky = gr::FixedOne;
  if (FTool == ToolPutty) {
    // Half of the movement since the last application plus half of the last factors, so a
    // held putty brush eases out.
    kx = TFixed(RoundEven((double(std::int64_t(FBrushSrc.X - P.X) * 65536) + FLastDelta.X) / 2));
    ky = TFixed(RoundEven((double(std::int64_t(FBrushSrc.Y - P.Y) * 65536) + FLastDelta.Y) / 2));
    FLastDelta = TFixedPoint{kx, ky};
  }
  // Updated before the early return below, so a brush that comes back onto the layer continues
  // from its latest position and does not jump.
  FBrushSrc = P;
  const TRect square{P.X, P.Y, P.X + map.Width(), P.Y + map.Height()};
  const TRect bounds{0, 0, FWidth, FHeight};
  const TRect cells = gr::IntersectRect(square, bounds);
  // The tiles were laid out for the size seen by Prepare, so a layer of another size is left
  // alone.
  if (cells.IsEmpty() || Layer.Width() != FWidth || Layer.Height() != FHeight) return TRect{};

  // The composition reads the field at each cell displaced by its brush vector: a window of
  // the field that far around the square, with every cell outside the layer zero as before.
  std::int64_t reach = 0;
  const bool unit = kx == gr::FixedOne && ky == gr::FixedOne;
  for (int j = cells.Top - P.Y; j < cells.Bottom - P.Y; ++j) {
    const TFixedPoint* m = map.Row(j);
    for (int i = cells.Left - P.X; i < cells.Right - P.X; ++i) {
      TFixedPoint b = m[i];
      if (!unit) b = TFixedPoint{gr::FixedMul(kx, b.X), gr::FixedMul(ky, b.Y)};
      reach = std::max({reach, std::abs(std::int64_t(b.X)), std::abs(std::int64_t(b.Y))});
    }
  }
  // Reach rounds up and adds a cell for the neighbours interpolation touches: 1.5 pixels gives 3.
  int d = Reach(reach);
  const TRect fieldWindow = gr::IntersectRect(
      TRect{cells.Left - d, cells.Top - d, cells.Right + d, cells.Bottom + d}, bounds);
  ReadField(fieldWindow, FWindowField);
  const TPoint origin{fieldWindow.Left, fieldWindow.Top};
  ComposeBrushMap(FWindowField, map, FComicMap, TPoint{P.X - origin.X, P.Y - origin.Y}, kx, ky);
  // Writes back just the brush's cells; the margin around them was read for sampling and has not
  // changed.
  WriteField(cells, FWindowField, origin);

  // The square is rendered from the start copy wherever the field points: a window of the copy
  // that far around it, cut to the copy's clip (outside it the outer colour is read anyway).
  const TRect area = gr::IntersectRect(cells, Layer.ClipRect());
  // The field has changed even when the clip hides the whole square, so the cells are still
  // reported.
  if (area.IsEmpty()) return cells;
  // Measured anew on the composed field, whose vectors add up over the stroke and can reach much
  // farther than one brush vector.
  reach = 0;
  for (int y = area.Top; y < area.Bottom; ++y) {
    const TFixedPoint* v = FWindowField.Row(y - origin.Y);
    for (int x = area.Left; x < area.Right; ++x)
      reach = std::max({reach, std::abs(std::int64_t(v[x - origin.X].X)), std::abs(std::int64_t(v[x - origin.X].Y))});
  }
  d = Reach(reach);
  const TRect sourceWindow =
      gr::IntersectRect(TRect{area.Left - d, area.Top - d, area.Right + d, area.Bottom + d}, FStartClip);
  // Both calls have to precede the copy into the layer below. Just the area about to be
  // overwritten needs keeping; the rest of the source window can still come from the layer.
  KeepStart(Layer, area);
  ReadStart(Layer, sourceWindow, FWindowSource);
  FWindowSource.SetOuterColor(FStartOuter);
  FWindowSource.SetResampler(FStartResampler);
  MakeRenderSource(FWindowSource);
  // Remapped in the window's coordinates: the same taps, moved by whole pixels.
  TVectorMap& remap = FWindowRemap.VectorMap();
  remap.SetSize(area.Width(), area.Height());
  // Output and source windows start at different layer positions, so each vector gets the
  // difference: an area starting at 100 with a source window starting at 90 adds 10 pixels.
  const TFixed sx = TFixed(area.Left - sourceWindow.Left) * gr::FixedOne;
  const TFixed sy = TFixed(area.Top - sourceWindow.Top) * gr::FixedOne;
  for (int y = area.Top; y < area.Bottom; ++y) {
    const TFixedPoint* v = FWindowField.Row(y - origin.Y) + (area.Left - origin.X);
    TFixedPoint* out = remap.Row(y - area.Top);
    for (int x = 0; x < area.Width(); ++x) out[x] = TFixedPoint{v[x].X + sx, v[x].Y + sy};
  }
  FWindowOut.SetSize(area.Width(), area.Height());
  // No part of the start clip is within reach, so every sample would be the outer colour.
  if (sourceWindow.IsEmpty()) {
    FWindowOut.Clear(FStartOuter);
  } else {
    gr::Transform(FWindowOut, FWindowSource, FWindowRemap, FWindowOut.BoundsRect());
  }
  for (int y = area.Top; y < area.Bottom; ++y)
    std::memcpy(Layer.ScanLine(y) + area.Left, FWindowOut.ScanLine(y - area.Top), std::size_t(area.Width()) * 4);
  Layer.Changed(area);
  return cells;
}

// ---- distortion effects ----

TDistortionEffect::TDistortionEffect(TPoint SrcPoint, TPoint DestPoint, int Radius, int Steps)
    : FSrcPoint(SrcPoint), FDestPoint(DestPoint), FRadius(Radius), FSteps(Steps) {}

// Moves the brush from the source point to the destination, composing into a field as large as the
// picture and rendering the square after each step. Zero or negative steps do nothing, so the -1
// used by templates must be replaced first.
void TDistortionEffect::Apply(TBitmap32& Bmp) const {
  if (FSteps <= 0 || Bmp.Empty()) return;
  // Each step renders from this copy, so a pixel is resampled once from the original however many
  // steps cross it.
  TBitmap32 source(Bmp);
  MakeRenderSource(source);
  const int R = std::max(FRadius, 0);
  TVectorMap map, scratch;
  map.SetSize(2 * R, 2 * R);
  scratch.SetSize(2 * R, 2 * R);
  TGenericBrush brush;
  brush.SetPinch(0);
  brush.SetFeather(0.5f);
  BuildBrushMap(map, brush);
  gr::TRemapTransformation remap;
  remap.VectorMap().SetSize(Bmp.Width(), Bmp.Height());

  TPoint prev = FSrcPoint;
  const std::int64_t dx = std::int64_t(FDestPoint.X) - FSrcPoint.X, dy = std::int64_t(FDestPoint.Y) - FSrcPoint.Y;
  for (int k = 1; k <= FSteps; ++k) {
    // Computed from the start point each time, so rounding errors do not add up and the last step
    // lands on the destination. From 0 to 10 in 4 steps gives 2, 5, 8 and 10.
    const TPoint cur{FSrcPoint.X + int(RoundEven(double(dx * k) / FSteps)),
                     FSrcPoint.Y + int(RoundEven(double(dy * k) / FSteps))};
    const TPoint P{cur.X - R, cur.Y - R};
    TFixed kx = 0, ky = 0;
    GetStepFactors(cur, prev, kx, ky);
    ComposeBrushMap(remap.VectorMap(), map, scratch, P, kx, ky);
    const TRect square{P.X, P.Y, P.X + 2 * R, P.Y + 2 * R};
    Bmp.FillRectS(square, 0);
    gr::Transform(Bmp, source, remap, square);
    prev = cur;
  }
}

void TPuttyEffect::BuildBrushMap(TVectorMap& Map, TGenericBrush& Brush) const {
  Brush.SetPressure(0.5f);
  BuildPuttyMap(Map, Brush);
}

void TPuttyEffect::GetStepFactors(TPoint Current, TPoint Previous, TFixed& FactorX, TFixed& FactorY) const {
  // Previous less current, so the picture follows the brush: a step 6 pixels right gives -6, which
  // the peak weight of 0.5 turns into -3.
  FactorX = (Previous.X - Current.X) * gr::FixedOne;
  FactorY = (Previous.Y - Current.Y) * gr::FixedOne;
}

TWarpEffect::TWarpEffect(TPoint SrcPoint, TPoint DestPoint, int Radius, int Steps, bool WarpIn)
    : TDistortionEffect(SrcPoint, DestPoint, Radius, Steps), FWarpIn(WarpIn) {}

void TWarpEffect::BuildBrushMap(TVectorMap& Map, TGenericBrush& Brush) const {
  Brush.SetPressure(0.5f);
  BuildWarpEffectMap(Map, Brush, FWarpIn);
}

void TWarpEffect::GetStepFactors(TPoint, TPoint, TFixed& FactorX, TFixed& FactorY) const {
  // The warp map already holds pixel displacements, so the step merely moves the square. With
  // equal source and destination points the steps pile up in one place and deepen the warp.
  FactorX = FactorY = gr::FixedOne;
}

// ---- templates ----

void TDistortionTemplate::AddEffect(std::unique_ptr<TDistortionEffect> Effect, TFaceFeature FaceFeature) {
  FFaceFeatureEffects.emplace_back(std::move(Effect), FaceFeature);
}

void TDistortionTemplate::AddPuttyEffect(int SrcX, int SrcY, int DestX, int DestY, int Radius,
                                         TFaceFeature FaceFeature) {
  // Steps of -1 leave the count to TDistortionTemplate::Apply, which knows the distance after
  // mapping.
  AddEffect(std::make_unique<TPuttyEffect>(TPoint{SrcX, SrcY}, TPoint{DestX, DestY}, Radius, -1), FaceFeature);
}

void TDistortionTemplate::AddWarpEffect(int SrcX, int SrcY, int DestX, int DestY, int Radius, bool WarpIn, int Steps,
                                        TFaceFeature FaceFeature) {
  AddEffect(std::make_unique<TWarpEffect>(TPoint{SrcX, SrcY}, TPoint{DestX, DestY}, Radius, Steps, WarpIn),
            FaceFeature);
}

namespace {

// Puts an effect's reference points, radius and steps back when it goes out of scope.
class TEffectRestore {
 public:
  explicit TEffectRestore(TDistortionEffect& e)
      : e_(e), src_(e.SrcPoint()), dest_(e.DestPoint()), radius_(e.Radius()), steps_(e.Steps()) {}
  ~TEffectRestore() {
    e_.SetSrcPoint(src_);
    e_.SetDestPoint(dest_);
    e_.SetRadius(radius_);
    e_.SetSteps(steps_);
  }
  TEffectRestore(const TEffectRestore&) = delete;
  TEffectRestore& operator=(const TEffectRestore&) = delete;

 private:
  TDistortionEffect& e_;
  TPoint src_, dest_;
  int radius_, steps_;
};

}  // namespace

// Runs the effects in the order they were added, each on the picture the one before it left.
void TDistortionTemplate::Apply(TBitmap32& Bmp, const TDistortionTemplateMapEvent& MapEvent) {
  for (TFaceFeatureEffect& entry : FFaceFeatureEffects) {
    TDistortionEffect& effect = *entry.FEffect;
    // Puts the template's own values back even when mapping or applying throws, so the next run
    // maps from the original points and not from mapped ones.
    TEffectRestore restore(effect);
    TPoint src = effect.SrcPoint(), dest = effect.DestPoint();
    int radius = effect.Radius();
    if (MapEvent) MapEvent(src, dest, radius, entry.FFaceFeature);
    effect.SetSrcPoint(src);
    effect.SetDestPoint(dest);
    effect.SetRadius(radius);
    if (effect.Steps() == -1) {
      if (dynamic_cast<TPuttyEffect*>(&effect)) {
        const double dx = double(dest.X) - src.X, dy = double(dest.Y) - src.Y;
        // About one step for every 3 pixels after mapping: a drag of (30, 40) is 50 long and takes
        // 17. Up to 1.5 pixels gives 0 steps and leaves the picture as it is.
        effect.SetSteps(int(RoundEven(std::sqrt(dx * dx + dy * dy) / 3)));
      } else {
        // A warp may have equal end points, so its count cannot come from the distance.
        effect.SetSteps(15);
      }
    }
    effect.Apply(Bmp);
  }
}

// Points and radii are in the 800 by 1000 face frame that AutoMapEvent scales, and some points lie
// outside it on purpose of reach. Template 0 gets no effects, so applying it changes nothing.
TDistortionTemplates CreateAutoFaceFeatureTemplates() {
  TDistortionTemplates list;
  for (int n = 0; n < 14; ++n) list.push_back(std::make_unique<TDistortionTemplate>());
  const TFaceFeature none = TFaceFeature::ffNone;
  auto putty = [&](int t, int sx, int sy, int dx, int dy, int r) { list[t]->AddPuttyEffect(sx, sy, dx, dy, r, none); };
  auto warp = [&](int t, int sx, int sy, int dx, int dy, int r, bool in) {
    list[t]->AddWarpEffect(sx, sy, dx, dy, r, in, -1, none);
  };
  putty(1, 300, 320, 350, 275, 120);
  putty(1, 490, 320, 435, 275, 120);
  putty(1, 300, 615, 170, 600, 120);
  putty(1, 490, 615, 625, 590, 120);

  putty(2, 100, 400, 200, 400, 210);
  putty(2, 700, 400, 620, 400, 210);
  putty(2, 135, 650, 215, 650, 210);
  putty(2, 660, 630, 570, 640, 210);
  putty(2, 400, 830, 400, 940, 210);

  putty(3, 260, 360, 320, 305, 150);
  putty(3, 540, 350, 490, 295, 150);
  putty(3, 390, 485, 390, 420, 150);
  putty(3, 410, 640, 405, 705, 150);

  warp(4, 40, 255, 185, 260, 390, true);
  warp(4, 780, 270, 615, 270, 390, true);

  warp(5, 105, 190, 215, 190, 330, true);
  warp(5, 680, 175, 575, 180, 330, true);
  warp(5, 210, 765, 65, 770, 330, false);
  warp(5, 590, 760, 720, 755, 330, false);

  warp(6, 265, 320, 265, 320, 100, false);
  warp(6, 515, 305, 515, 305, 100, false);
  warp(6, 385, 625, 385, 625, 190, false);

  putty(7, 56, 350, 243, 350, 390);
  putty(7, 1063, 350, 770, 350, 390);
  putty(7, 519, 731, 519, 600, 290);
  putty(7, 316, 951, 50, 952, 490);
  putty(7, 740, 954, 980, 980, 490);

  putty(8, 395, 460, 400, 555, 195);
  putty(8, 325, 320, 195, 320, 220);
  putty(8, 460, 325, 590, 320, 220);

  putty(9, 420, 550, 430, 740, 220);
  putty(9, 295, 640, 190, 745, 220);
  putty(9, 505, 620, 600, 740, 220);

  warp(10, 400, 320, 400, 320, 300, true);

  putty(11, 160, 745, 225, 660, 150);
  putty(11, 400, 600, 400, 670, 150);
  putty(11, 645, 745, 570, 665, 150);
  warp(11, 270, 335, 270, 335, 200, true);
  warp(11, 540, 340, 540, 340, 200, true);

  warp(12, 400, 720, 400, 720, 230, false);

  putty(13, 290, 330, 125, 325, 190);
  putty(13, 485, 325, 675, 325, 190);
  putty(13, 395, 970, 390, 815, 190);
  return list;
}

// Each effect names a face feature, which lets ManualMapEvent move it to the marked point and keep
// just the scaled offset from source to destination. Template 0 again stays empty.
TDistortionTemplates CreateManualFaceFeatureTemplates() {
  TDistortionTemplates list;
  for (int n = 0; n < 5; ++n) list.push_back(std::make_unique<TDistortionTemplate>());
  using F = TFaceFeature;
  list[1]->AddPuttyEffect(300, 320, 350, 275, 120, F::ffLeftEye);
  list[1]->AddPuttyEffect(490, 320, 435, 275, 120, F::ffRightEye);
  list[1]->AddPuttyEffect(300, 615, 170, 600, 120, F::ffLeftMouthCorner);
  list[1]->AddPuttyEffect(490, 615, 625, 590, 120, F::ffRightMouthCorner);

  list[2]->AddWarpEffect(265, 320, 265, 320, 100, true, -1, F::ffLeftEye);
  list[2]->AddWarpEffect(515, 305, 515, 305, 100, true, -1, F::ffRightEye);
  list[2]->AddPuttyEffect(300, 615, 170, 725, 120, F::ffLeftMouthCorner);
  list[2]->AddPuttyEffect(490, 615, 625, 725, 120, F::ffRightMouthCorner);

  list[3]->AddWarpEffect(265, 320, 265, 320, 300, true, -1, F::ffLeftEye);
  list[3]->AddWarpEffect(515, 305, 515, 305, 300, true, -1, F::ffRightEye);
  list[3]->AddPuttyEffect(300, 615, 170, 725, 420, F::ffLeftMouthCorner);
  list[3]->AddPuttyEffect(490, 615, 625, 725, 420, F::ffRightMouthCorner);

  list[4]->AddPuttyEffect(300, 615, 170, 1025, 720, F::ffLeftMouthCorner);
  list[4]->AddPuttyEffect(490, 615, 625, 1025, 720, F::ffRightMouthCorner);
  return list;
}

TDistortionTemplateMapEvent AutoMapEvent(const TRect& FaceRect) {
  return [FaceRect](TPoint& Src, TPoint& Dest, int& Radius, TFaceFeature) {
    const std::int64_t W = FaceRect.Width(), H = FaceRect.Height();
    // The radius takes the mean of both scales: in a 400 by 500 rectangle each is 0.5, so 120
    // becomes 60.
    Radius = int(RoundEven((double(W) / 800 + double(H) / 1000) * Radius / 2));
    // Integer products, truncated toward zero like the division of whole numbers.
    auto map = [&](TPoint& p) { p = TPoint{int(p.X * W / 800) + FaceRect.Left, int(p.Y * H / 1000) + FaceRect.Top}; };
    // With that rectangle at (10, 20), the point (300, 320) maps to (160, 180).
    map(Src);
    map(Dest);
  };
}

TDistortionTemplateMapEvent ManualMapEvent(const TRect& FaceRect, const TFaceFeaturePoints& Points) {
  const TDistortionTemplateMapEvent automatic = AutoMapEvent(FaceRect);
  const TPoint le = FeaturePoint(Points, TFaceFeature::ffLeftEye), re = FeaturePoint(Points, TFaceFeature::ffRightEye);
  const double ex = double(re.X) - le.X, ey = double(re.Y) - le.Y;
  // The eye distance sets the scale: about 133.33 pixels apart gives 0.5. Both eyes on one point
  // give 0, so feature-tied effects shrink to radius 0.
  const float S = float(std::sqrt(ex * ex + ey * ey) / 266.66666);
  return [=](TPoint& Src, TPoint& Dest, int& Radius, TFaceFeature FaceFeature) {
    // An effect tied to no feature has nothing to follow: the rectangle places it.
    if (FaceFeature == TFaceFeature::ffNone) return automatic(Src, Dest, Radius, FaceFeature);
    const TPoint P = FeaturePoint(Points, FaceFeature);
    // Needs the template's Src, so it comes before Src is replaced. At scale 0.5 an offset of (50,
    // -40) lands (25, -20) from the feature point. Points are relative to the rectangle, whose
    // corner is added.
    Dest = TPoint{int(RoundEven(double(Dest.X - Src.X) * S + P.X)) + FaceRect.Left,
                  int(RoundEven(double(Dest.Y - Src.Y) * S + P.Y)) + FaceRect.Top};
    Src = TPoint{P.X + FaceRect.Left, P.Y + FaceRect.Top};
    Radius = int(RoundEven(double(S) * Radius));
  };
}

// ---- worker ----

TWorkThread::TWorkThread(TDistortionTemplate& Template, TBitmap32& Bmp, TDistortionTemplateMapEvent MapEvent)
    : FTemplate(Template), FBmp(Bmp), FMapEvent(std::move(MapEvent)), FThread([this] { Execute(); }) {}

// The thread works on the caller's template and bitmap by reference, so destruction waits until it
// has finished with them.
TWorkThread::~TWorkThread() { WaitFor(); }

void TWorkThread::WaitFor() {
  // A joined thread is no longer joinable, so calling this again does nothing.
  if (FThread.joinable()) FThread.join();
}

void TWorkThread::Execute() {
  int result = 1;
  // An exception leaving a thread's function would end the program, so every error becomes the
  // result -1; success is 1.
  try {
    FTemplate.Apply(FBmp, FMapEvent);
  } catch (...) {
    result = -1;  // the preview shows what was computed before the error
  }
  // Stored last and with release order, so a thread that loads the value with acquire also sees
  // the finished pixels.
  FReturnValue.store(result, std::memory_order_release);
}

}  // namespace effects
