#pragma once
// The webcam window: the camera list, the live preview, the capture's file name and the
// buttons that take the picture, pick the camera's format and look for cameras again.
#include <QDateTime>
#include <QDialog>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

#include "services/webcam/FrameSource.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace app {
class TVantor;
}

namespace services {

// The capture's name until the user picks another: folder, the time as "yymmddnnss" (year,
// month, day, minutes, seconds) and ".bmp".
QString CaptureFileName(const QString& folder, const QDateTime& when);
// ".bmp" appended unless the name already ends in it, in any letter case.
QString WithBmpExtension(const QString& name);

// Draws the last frame scaled into the widget, its proportions kept.
class TVideoPreview : public QWidget {
 public:
  explicit TVideoPreview(QWidget* parent = nullptr);
  void SetFrame(const QImage& frame);
  void Clear();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage FFrame;
};

class TUseWebcamForm : public QDialog {
  Q_OBJECT
 public:
  // The name is made here, once: the window is made once and shown again for every capture.
  explicit TUseWebcamForm(std::unique_ptr<TFrameSource> source, QWidget* parent = nullptr);
  ~TUseWebcamForm() override;

  QString FileName() const;
  TFrameSource& Source() { return *FSource; }

  // The save-picture dialog started at a name: the chosen name, or empty when cancelled.
  std::function<QString(const QString&)> ChooseFileName;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void ReadCameras();
  void ConnectCamera();
  void ShowMessage(const QString& text);
  void Browse();
  void ChooseFormat();
  void LookForCameras();
  void MakeImage();

  std::unique_ptr<TFrameSource> FSource;
  int FFormat = -1;
  QComboBox* cbCamera;
  QStackedLayout* FPages;
  TVideoPreview* VideoCap;
  QLabel* lblMessage;
  QLineEdit* edtFileName;
  QPushButton* btnBrowse;
  QPushButton* btnMakeImage;
  QPushButton* btnSettings;
  QPushButton* btnDriver;
  QPushButton* btnClose;
};

// _CaptureWebcam: shows the main window's webcam window (made on first use) and opens the
// picture it took as the document.
void CaptureWebcam(app::TVantor& window);

}  // namespace services
