/*
 * Places or redraws what a document holds when its canvas or picture size changes. AnchorOffset
 * alone decides how far the old picture shifts: MoveBackgroundForCanvas feeds it new minus old
 * size, CutToCanvas old minus new, so the two use it with opposite signs. Moving and scaling set
 * layer locations, while cutting and flattening produce new pixels.
 */
#include "layers/DocumentResize.h"

namespace layers {

gr::TPoint AnchorOffset(int anchor, int dW, int dH) {
  if (anchor < 1 || anchor > kAnchorCount) anchor = 1;
  // Anchor 6 gives column 2 and row 1, so a change of (100, -5) moves the picture by (100, -2).
  const int column = (anchor - 1) % 3, row = (anchor - 1) / 3;
  // C++ integer division truncates toward zero, as the halves must.
  const int dx = column == 0 ? 0 : column == 1 ? dW / 2 : dW;
  const int dy = row == 0 ? 0 : row == 1 ? dH / 2 : dH;
  return gr::TPoint{dx, dy};
}

void MoveBackgroundForCanvas(TLayer& background, int oldWidth, int oldHeight, int newWidth, int newHeight,
                             int anchor) {
  const gr::TPoint d = AnchorOffset(anchor, newWidth - oldWidth, newHeight - oldHeight);
  gr::TFloatRect r = background.Location();
  r.Left += float(d.X);
  r.Right += float(d.X);
  r.Top += float(d.Y);
  r.Bottom += float(d.Y);
  background.SetLocation(r);
}

void ScaleLayerLocations(gr::TLayerCollection& collection, double factor) {
  const float f = float(factor);
  for (int i = 0; i < collection.Count(); ++i)
    if (auto* l = dynamic_cast<TLayer*>(collection.Items(i))) {
      const gr::TFloatRect r = l->Location();
      l->SetLocation(gr::TFloatRect{r.Left * f, r.Top * f, r.Right * f, r.Bottom * f});
    }
}

gr::TBitmap32 CutToCanvas(const gr::TBitmap32& picture, int newWidth, int newHeight, int anchor) {
  const gr::TPoint o = AnchorOffset(anchor, picture.Width() - newWidth, picture.Height() - newHeight);
  gr::TBitmap32 out(newWidth, newHeight);
  out.Clear(0);
  for (int y = 0; y < newHeight; ++y) {
    // The offset leads from canvas to picture: cutting a width of 100 to 60 at anchor 5 gives o.X
    // = 20, so column 0 reads source column 20. A larger canvas makes it negative, and the range
    // checks then leave the border at 0.
    const int sy = y + o.Y;
    if (sy < 0 || sy >= picture.Height()) continue;
    const gr::TColor32* src = picture.ScanLine(sy);
    gr::TColor32* dst = out.ScanLine(y);
    for (int x = 0; x < newWidth; ++x) {
      const int sx = x + o.X;
      if (sx >= 0 && sx < picture.Width()) dst[x] = src[sx];
    }
  }
  return out;
}

}  // namespace layers

namespace layers {

void FlattenBackgroundToCanvas(TLayer& background, int width, int height, gr::TColor32 under) {
  gr::TBitmap32 canvas(width, height);
  canvas.Clear(under);
  background.SetDrawMode(gr::TDrawMode::dmBlend);
  const gr::TFloatRect& r = background.Location();
  const gr::TBitmap32& drawn = background.DrawBitmap();
  if (!drawn.Empty())
    drawn.DrawTo(canvas, gr::TRect{gr::RoundHalfEven(r.Left), gr::RoundHalfEven(r.Top), gr::RoundHalfEven(r.Right),
                                   gr::RoundHalfEven(r.Bottom)});
  // The new source keeps the layer's way of drawing.
  canvas.SetDrawMode(gr::TDrawMode::dmBlend);
  // Read before ReplaceBitmap, while the layer still has its old source.
  canvas.SetCombineMode(background.Bitmap().CombineMode());
  // Angle, opacity and place are now part of the canvas pixels; left as they were, they would be
  // applied twice.
  background.SetAngle(0);
  background.ReplaceBitmap(canvas);
  background.SetOpacity(100);
  background.Position(gr::TFloatRect{0, 0, float(width), float(height)}, 0);
}

}  // namespace layers
