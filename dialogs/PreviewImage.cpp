/*
 * Shows a picture as large as fits the widget, centred and with its proportions kept. PictureRect
 * is worked out anew from the current sizes, and both painting and the two coordinate conversions
 * use it, so they agree after a resize. Mouse events and extra drawing go to optional callbacks.
 */
#include "dialogs/PreviewImage.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace dialogs {

QImage ToImage(const gr::TBitmap32& bitmap) {
  if (bitmap.Empty()) return QImage();
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(), bitmap.Width() * 4,
                QImage::Format_ARGB32)
      .copy();
}

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent) {}

void TPreviewImage::SetPicture(const QImage& picture) {
  picture_ = picture;
  update();
}

QRectF TPreviewImage::PictureRect() const {
  if (picture_.isNull()) return QRectF();
  // The smaller ratio wins: a 200x100 picture in a 400x400 widget is scaled by 2 to 400x200, with
  // its top at 100.
  const double c = std::min(double(width()) / picture_.width(), double(height()) / picture_.height());
  const double w = picture_.width() * c, h = picture_.height() * c;
  return QRectF((width() - w) / 2, (height() - h) / 2, w, h);
}

// Outside the picture it returns false but still sets bitmap; without a picture bitmap is left
// alone.
bool TPreviewImage::ControlToBitmap(QPointF control, QPointF& bitmap) const {
  const QRectF r = PictureRect();
  if (r.isEmpty()) return false;
  bitmap = QPointF((control.x() - r.left()) * picture_.width() / r.width(),
                   (control.y() - r.top()) * picture_.height() / r.height());
  return bitmap.x() >= 0 && bitmap.y() >= 0 && bitmap.x() < picture_.width() && bitmap.y() < picture_.height();
}

QPointF TPreviewImage::BitmapToControl(QPointF bitmap) const {
  const QRectF r = PictureRect();
  if (r.isEmpty()) return QPointF();
  return QPointF(r.left() + bitmap.x() * r.width() / picture_.width(), r.top() + bitmap.y() * r.height() / picture_.height());
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!picture_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), picture_);
  }
  // Called last, so its drawing lies over the picture, in widget coordinates.
  if (OnPaintStage) OnPaintStage(p);
}

void TPreviewImage::mousePressEvent(QMouseEvent* e) {
  if (OnMouseDown) OnMouseDown(e);
}
void TPreviewImage::mouseMoveEvent(QMouseEvent* e) {
  if (OnMouseMove) OnMouseMove(e);
}
void TPreviewImage::mouseReleaseEvent(QMouseEvent* e) {
  if (OnMouseUp) OnMouseUp(e);
}

}  // namespace dialogs
