#include "app/tools/Cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace app {

namespace {

constexpr int kSize = 32;

// Black shapes with a white rim, so the cursor shows on any picture.
void Outlined(QPainter& p, const QPainterPath& path, qreal width) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

// A cursor drawn by paint on a transparent 32 × 32 picture, with its hot spot.
template <class Paint>
QCursor Drawn(int hotX, int hotY, Paint paint) {
  QPixmap pm(kSize, kSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  paint(p);
  p.end();
  return QCursor(pm, hotX, hotY);
}

void PaintRotate(QPainter& p) {
  // Three quarters of a circle with an arrow head at its end.
  QPainterPath arc;
  const QRectF r(6, 6, 20, 20);
  arc.arcMoveTo(r, 90);
  arc.arcTo(r, 90, 270);
  Outlined(p, arc, 2);
  QPainterPath head;
  head.moveTo(22, 3);
  head.lineTo(16, 6);
  head.lineTo(22, 10);
  head.closeSubpath();
  p.setPen(QPen(Qt::white, 2));
  p.setBrush(Qt::black);
  p.drawPath(head);
}

void PaintEyedropper(QPainter& p) {
  // A pipette from the bottom-left tip (the hot spot) up to its bulb at the top right.
  QPainterPath tube;
  tube.moveTo(1.5, 30.5);
  tube.lineTo(4, 24);
  tube.lineTo(17, 11);
  tube.lineTo(21, 15);
  tube.lineTo(8, 28);
  tube.closeSubpath();
  Outlined(p, tube, 1.5);
  p.setPen(QPen(Qt::white, 1.5));
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(23, 9), 5.5, 5.5);
  p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(15, 9), QPointF(23, 17));
}

void PaintText(QPainter& p) {
  // An I-beam with a small "T" beside it.
  QPainterPath beam;
  beam.moveTo(5, 4);
  beam.lineTo(13, 4);
  beam.moveTo(9, 4);
  beam.lineTo(9, 24);
  beam.moveTo(5, 24);
  beam.lineTo(13, 24);
  QPainterPath t;
  t.moveTo(17, 16);
  t.lineTo(27, 16);
  t.moveTo(22, 16);
  t.lineTo(22, 27);
  Outlined(p, beam, 1.5);
  Outlined(p, t, 2);
}

}  // namespace

const QCursor& ToolCursor(int shape) {
  static const QCursor rotate = Drawn(16, 16, PaintRotate);
  static const QCursor eyedropper = Drawn(1, 30, PaintEyedropper);
  static const QCursor text = Drawn(9, 14, PaintText);
  static const QCursor arrow(Qt::ArrowCursor);
  switch (shape) {
    case crRotate: return rotate;
    case crEyedropper: return eyedropper;
    case crText: return text;
    default: return arrow;
  }
}

}  // namespace app
