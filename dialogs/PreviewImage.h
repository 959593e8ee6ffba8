#pragma once
// A picture scaled to fit its control, centred, with linear resampling, and the mapping between
// the control's pixels and the picture's.
#include <QImage>
#include <QWidget>

#include <functional>

#include "gr/Bitmap32.h"

namespace dialogs {

// The bitmap's pixels (B, G, R, A in memory) as a QImage of its own.
QImage ToImage(const gr::TBitmap32& bitmap);

class TPreviewImage : public QWidget {
 public:
  explicit TPreviewImage(QWidget* parent = nullptr);

  void SetPicture(const QImage& picture);
  const QImage& Picture() const { return picture_; }
  // Where the picture is drawn in the control.
  QRectF PictureRect() const;
  // A control point in picture pixels; false when it lies outside the picture.
  bool ControlToBitmap(QPointF control, QPointF& bitmap) const;
  QPointF BitmapToControl(QPointF bitmap) const;

  // Drawn over the picture: the custom paint stage.
  std::function<void(QPainter&)> OnPaintStage;
  std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QImage picture_;
};

}  // namespace dialogs
