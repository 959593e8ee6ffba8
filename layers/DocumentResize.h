#pragma once
// Changing the size of a document: the canvas alone (the background is placed by one of nine
// anchors, nothing is scaled) or the whole picture (every layer's place scaled). Works on a
// layer collection, so the editor and the command-line tool resize the very same way.
#include "gr/Bitmap32.h"
#include "gr/Layers.h"
#include "layers/VantorGlobals.h"

namespace layers {

// Anchors, row by row from the top-left: 1 ↖ 2 ↑ 3 ↗ / 4 ← 5 ▪ 6 → / 7 ↙ 8 ↓ 9 ↘.
inline constexpr int kAnchorCount = 9;

// How far the old picture moves in a canvas grown by (dW, dH) (negative when cut): none, half
// (truncated toward zero) or all of the difference in each direction, as the anchor says.
// Anchors outside 1 … 9 count as 1.
gr::TPoint AnchorOffset(int anchor, int dW, int dH);

// Moves the background by the anchor's offset for a canvas going from (oldWidth, oldHeight)
// to (newWidth, newHeight); every other layer keeps its place. The caller resizes the canvas.
void MoveBackgroundForCanvas(TLayer& background, int oldWidth, int oldHeight, int newWidth, int newHeight,
                             int anchor);

// Multiplies the four edges of every document layer's location (TLayer, the background
// included) by factor; text layers stay text layers.
void ScaleLayerLocations(gr::TLayerCollection& collection, double factor);

// The new canvas's width over the old one's: the factor an image size change scales by.
inline double ImageSizeFactor(int oldWidth, int newWidth) { return double(newWidth) / double(oldWidth); }

// The part of picture of newWidth × newHeight that the anchor keeps, with the offset taken from
// the old size minus the new one (the print preview's canvas change); what lies outside the
// old picture stays 0.
gr::TBitmap32 CutToCanvas(const gr::TBitmap32& picture, int newWidth, int newHeight, int anchor);

}  // namespace layers

namespace layers {

// The background becomes a width × height picture: `under` with the background drawn over it
// at its place and opacity, then placed over the whole canvas at full opacity. A project file
// keeps the background over the whole canvas, so this is how a moved or scaled one is stored.
void FlattenBackgroundToCanvas(TLayer& background, int width, int height, gr::TColor32 under);

}  // namespace layers
