#pragma once
// The caricature wizard's first dialog: templates placed by the face rectangle alone, or by
// five features the user clicks on the face (or that "Find face" finds and the user may move).
#include <QDialog>

#include <array>

#include "effects/grComic.h"
#include "gr/Bitmap32.h"

class QButtonGroup;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace dialogs {

class TPreviewImage;

class TCaricatureWizardSelector : public QDialog {
  Q_OBJECT
 public:
  explicit TCaricatureWizardSelector(QWidget* owner = nullptr);

  // Runs the dialog for rectangle `rect` (layer pixels) of the bitmap; true on Continue. Then
  // `useFeatures` tells which way was chosen and `points` holds the features relative to the
  // rectangle, which "Find face" may have moved to the face it found.
  bool Run(const gr::TBitmap32& bitmap, gr::TRect& rect, bool& useFeatures, effects::TFaceFeaturePoints& points);

  effects::TFaceFeature CurrFeature() const { return FCurrFeature; }
  void BackClick();
  void NextClick();
  void FindFaceClick();
  // A click on the page-2 preview at a control point.
  void PreviewClick(QPointF control);

 private:
  void Prepare(const gr::TBitmap32& bitmap, const gr::TRect& rect);
  void UpdateButtons();
  void SetHeader(const QString& text);

  const gr::TBitmap32* FBitmap = nullptr;
  gr::TRect FRect{};
  effects::TFaceFeature FCurrFeature = effects::TFaceFeature::ffNone;
  // The features clicked so far, in preview bitmap pixels.
  std::array<QPointF, 5> FPoints{};
  int FDragged = -1;
  QLabel* lblHeader;
  QStackedWidget* PageControl1;
  QButtonGroup* RadioGroup1;
  TPreviewImage* imgPreview;
  QPushButton *btnBack, *btnNext, *btnContinue, *btnCancel, *btnFindFace;
};

}  // namespace dialogs
