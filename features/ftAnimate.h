#pragma once
// The animation panel below the view: snapshots of the flattened document collected as frames,
// reordered and deleted in an owner-drawn list, and saved as an animated GIF, a Flash movie or
// an animated WebP.
#include <QImage>
#include <QListWidget>
#include <QWidget>

#include <functional>
#include <vector>

#include "gr/Bitmap32.h"
#include "storage/Animation.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace layers {
class IVantorController;
}

namespace features {

class TUpDown;

// The frame list: one column per 68 pixels of its width, items 73 pixels high.
class TAnimateListBox : public QListWidget {
 public:
  static constexpr int kColumnWidth = 68;
  static constexpr int kItemHeight = 73;

  explicit TAnimateListBox(QWidget* parent = nullptr);
  int Columns() const { return columns_; }
  // The width of a column at the current number of columns.
  int ItemWidth() const;
  void UpdateColumns();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int columns_ = 1;
};

class TAnimatePanel : public QWidget {
 public:
  static constexpr int kHeight = 103;

  explicit TAnimatePanel(layers::IVantorController* controller, QWidget* parent = nullptr);

  void btnAnimationAddClick();
  void btnAnimationDeleteClick();
  void btnAnimationClearClick();
  void btnAnimationMoveLeftClick();
  void btnAnimationMoveRightClick();
  void btnSaveAnimationClick();

  const std::vector<gr::TBitmap32>& Frames() const { return frames_; }
  TAnimateListBox* AnimateListBox() const { return list_; }
  // Frames per second and looping as the controls hold them, a typed rate held to 1 to 30; a
  // rate that is not a whole number raises "'TEXT' is not a valid integer value".
  storage::TAnimationOptions Options() const;
  // A frame as the list shows it: key-coloured pixels transparent.
  const QImage& Shown(int index) const { return shown_.at(std::size_t(index)); }

  // The save dialog; answers the chosen name or "" when cancelled. Tests replace it.
  std::function<QString()> AskFileName;

 private:
  QString RunSaveDialog();
  void Select(int index);
  void Swap(int a, int b);

  layers::IVantorController* controller_;
  std::vector<gr::TBitmap32> frames_;
  std::vector<QImage> shown_;
  TAnimateListBox* list_;
  QLineEdit* spin_edit_;
  TUpDown* up_down_;
  QCheckBox* loop_;
  QLabel* bg_image_;
};

}  // namespace features
