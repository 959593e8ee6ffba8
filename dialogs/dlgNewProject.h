#pragma once
// "Create New Image": the size and background of a blank picture. Made once and reused, so it
// shows what the user last left in it.
#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>

#include "app/commands/NewImageDialog.h"
#include "gr/Color32.h"

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dialogs {

// The largest side a new image may have.
inline constexpr int kMaxNewImageSide = 16000;

// The six standard sizes of the size list, in its order.
struct TStandardSize {
  const char* Caption;
  int Width;
  int Height;
};
const TStandardSize (&StandardSizes())[6];

class TNewProjectDialog : public QDialog, public app::INewImageDialog {
  Q_OBJECT
 public:
  explicit TNewProjectDialog(QWidget* parent = nullptr);

  // The edits' texts as integers; text that is not an integer raises
  // "'<text>' is not a valid integer value".
  int CanvasWidth() const override;
  int CanvasHeight() const override;
  // 0x00FFFFFF for a transparent background, else the swatch colour made opaque.
  gr::TColor32 BGColor() const override;
  bool Execute() override { return exec() == QDialog::Accepted; }

  QColor SwatchColor() const { return FSwatch; }
  // The colour chooser; QColorDialog unless a test answers it. Empty when cancelled.
  std::function<std::optional<QColor>(const QColor& initial)> ChooseColor;

  void cbxStandardSizeChange(int index);
  void btnColorClick();
  // Whole numbers outside 1 … kMaxNewImageSide are refused with a warning and the dialog stays
  // open; other text is passed on and fails when read.
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetSwatch(const QColor& c);

  QComboBox* cbxStandardSize;
  QLineEdit* edtWidth;
  QLineEdit* edtHeight;
  QRadioButton* rbTransparent;
  QRadioButton* rbColor;
  QFrame* shpColor;
  QFrame* pnlColor;
  QPushButton* btnColor;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QColor FSwatch = Qt::black;
};

}  // namespace dialogs
