#pragma once
// The image size dialog: a new width and height, always in the picture's proportions.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace dialogs {

// The dialog's arithmetic, without a window.
struct TImageSizeModel {
  int X = 0, Y = 0;  // the current canvas
  int HeightForWidth(int cx) const;
  int WidthForHeight(int cy) const;
};

class TSetImageSizeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSetImageSizeForm(QWidget* parent = nullptr);

  void SetCurrentSize(int width, int height);
  int X() const { return FModel.X; }
  int Y() const { return FModel.Y; }
  // The edits as integers; other text raises the conversion error.
  int CX() const;
  int CY() const;
  void SetCX(int v);
  void SetCY(int v);

  void Edit1Change();
  void Edit2Change();
  // Refuses text that is not a whole number and sides outside 1 … kMaxSide; the dialog stays.
  void accept() override;

 private:
  TImageSizeModel FModel;
  bool s_c1 = false, s_c2 = false;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QCheckBox* CheckBox1;
  QPushButton* Button1;
  QPushButton* Button2;
};

}  // namespace dialogs
