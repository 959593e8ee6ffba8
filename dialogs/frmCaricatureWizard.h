#pragma once
// The caricature wizard's second dialog: the templates previewed one at a time on the face,
// each computed on a worker thread while the dialog stays responsive; Ok keeps the one shown.
#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "effects/grComic.h"
#include "gr/Bitmap32.h"

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace dialogs {

class TPreviewImage;

// Applies one template to a bitmap on a thread of its own, started at once. Result: 0 while
// running, 1 when done, -1 when an error escaped (the bitmap then holds what was computed).
class TWorkThread {
 public:
  // OnDone is called on the worker when it ends.
  TWorkThread(effects::TDistortionTemplate& Template, gr::TBitmap32& Bmp, effects::TDistortionTemplateMapEvent MapEvent,
              std::function<void()> OnDone = nullptr);
  // Waits for the worker.
  ~TWorkThread();
  int ReturnValue() const { return FReturnValue.load(); }

 private:
  void Execute();
  effects::TDistortionTemplate& FTemplate;
  gr::TBitmap32& FBmp;
  effects::TDistortionTemplateMapEvent FMapEvent;
  std::function<void()> FOnDone;
  std::atomic<int> FReturnValue{0};
  std::thread FThread;
};

class TCaricatureWizard : public QDialog {
  Q_OBJECT
 public:
  explicit TCaricatureWizard(QWidget* owner = nullptr);
  ~TCaricatureWizard() override;

  // True when the user pressed Ok: Bitmap then holds the template shown applied to it.
  bool Execute(gr::TBitmap32& Bitmap, const gr::TRect& Rect, const effects::TFaceFeaturePoints& FaceFeaturePoints,
               bool UseFaceFeaturePoints);

  // Shows template n (clamped to the list); nothing when it is the one shown.
  void ShowTemplate(int n);
  int CurrStep() const { return FCurrStep; }
  bool ControlsDisabled() const { return FControlsDisabled; }
  const gr::TBitmap32& PreviewBmp() const { return FPreviewBmp; }
  gr::TRect PreviewRect() const { return FPreviewRect; }
  int ThumbnailCount() const;
  // Refused while a template is being computed.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  const effects::TDistortionTemplates& Templates() const;
  void AddThumbnail(int n);
  void SetControlsDisabled(bool disabled);

  effects::TDistortionTemplates FAutoFaceFeatureTemplates, FManualFaceFeatureTemplates;
  bool FControlsDisabled = false;
  int FCurrStep = -1;
  std::vector<QWidget*> FDisablableControls;
  std::vector<bool> FDisablableControlStates;
  effects::TFaceFeaturePoints FFaceFeaturePoints{};
  gr::TBitmap32* FOriginalBmp = nullptr;
  gr::TBitmap32 FPreviewBmp;
  gr::TRect FPreviewRect{}, FRect{};
  bool FUseFaceFeaturePoints = false;

  QComboBox* cbxTemplate;
  QScrollArea* ScrollBox1;
  QWidget* ThumbGrid;
  QGridLayout* ThumbRows;
  TPreviewImage* imgPreview;
  QFrame* pnlWait;
  QLabel* lblDots;
  QPushButton *btnPrev, *btnNext, *btnOk, *btnCancel;
};

}  // namespace dialogs
