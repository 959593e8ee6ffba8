#pragma once
// "Change Canvas Size": the new canvas size, a standard print shape and the anchor that places
// the picture in it, with a preview of picture and canvas.
#include <QDialog>

#include <array>

#include "gr/Bitmap32.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QToolButton;
class QWidget;

namespace dialogs {

// The standard sizes of the list, in its order; the last, "Custom", has ratio 0.
struct TCanvasShape {
  const char* Caption;
  double Ratio;  // width / height
};
const std::array<TCanvasShape, 7>& CanvasShapes();

// The dialog's arithmetic, without a window.
struct TCanvasSizeModel {
  int X = 0, Y = 0;    // the current canvas
  int CX = 0, CY = 0;  // the size asked for
  bool Constrain = true;
  int Anchor = 1;  // 1 … 9, row by row from the top-left

  // The height (width) that keeps the old proportions for a width (height).
  int HeightForWidth(int cx) const;
  int WidthForHeight(int cy) const;
  // A standard shape: drops the constraint and cuts the current size to the shape's ratio;
  // "Custom" (or any index out of the list) changes nothing.
  void ChooseShape(int index);

  struct TPreview {
    gr::TRect Picture;
    gr::TRect Canvas;
  };
  // Both rectangles in a square preview of side `area` for a picture of the given size.
  TPreview Preview(int pictureWidth, int pictureHeight, int area = 300) const;
};

class TSetCanvasSizeForm : public QDialog {
  Q_OBJECT
 public:
  // picture: the flattened document (or the print picture) the preview shows.
  explicit TSetCanvasSizeForm(const gr::TBitmap32& picture, QWidget* parent = nullptr);

  // X, Y and the edits.
  void SetCurrentSize(int width, int height);
  int X() const { return FModel.X; }
  int Y() const { return FModel.Y; }
  // The edits as integers; other text raises the conversion error.
  int CX() const;
  int CY() const;
  void SetCX(int v);
  void SetCY(int v);
  int Anchors_int() const { return FModel.Anchor; }
  const TCanvasSizeModel& Model() const { return FModel; }

  void Edit1Change();
  void Edit2Change();
  void cbSizeChange(int index);
  void SpeedButtonClick(int anchor);
  void PaintBox1Paint(QPainter& painter);
  // Refuses text that is not a whole number and sides outside 1 … kMaxSide; the dialog stays.
  void accept() override;

 private:
  TCanvasSizeModel FModel;
  gr::TBitmap32 bmp;
  bool s_c1 = false, s_c2 = false;
  QComboBox* cbSize;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QCheckBox* CheckBox1;
  QWidget* PaintBox1;
  std::array<QToolButton*, 9> SpeedButtons{};
  QPushButton* Button1;
  QPushButton* Button2;
};

}  // namespace dialogs
