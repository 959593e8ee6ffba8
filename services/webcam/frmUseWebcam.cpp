/*
 * Shows a camera's live picture in a dialog and saves one frame as a BMP file, which is then
 * opened in the main window. Showing the dialog or pressing Driver reads the camera list and
 * connects; frames then go from the source straight to the preview. Make Image is enabled only by
 * the source's Connected signal and is disabled again by a new connection, a message or hiding.
 * The dialog is accepted after the save has returned without an exception, so CaptureWebcam can
 * take FileName as the written file.
 */
#include "services/webcam/frmUseWebcam.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/Commons.h"
#include "app/commands/FileCommands.h"
#include "app/window/frmMain.h"
#include "storage/_GR32.h"

namespace services {

namespace {
const QString kNoCamera = QStringLiteral("No camera was found.\nConnect a webcam, then press Driver to look again.");
}  // namespace

QString CaptureFileName(const QString& folder, const QDateTime& when) {
  return QDir(folder).filePath(when.toString(QStringLiteral("yyMMddmmss")) + QStringLiteral(".bmp"));
}

QString WithBmpExtension(const QString& name) {
  // photo.BMP stays as it is, photo.png becomes photo.png.bmp.
  return name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive) ? name : name + QStringLiteral(".bmp");
}

TVideoPreview::TVideoPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("VideoCap"));
  setMinimumSize(320, 240);
}

void TVideoPreview::SetFrame(const QImage& frame) {
  FFrame = frame;
  // Only schedules a repaint, so frames that arrive faster than the widget paints are merged and
  // the latest is drawn.
  update();
}

void TVideoPreview::Clear() {
  FFrame = QImage();
  update();
}

void TVideoPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  if (FFrame.isNull()) return;
  // Fits the frame inside the widget without distortion. A 640 by 480 frame in a 520 by 300 widget
  // becomes 400 by 300, and centring it leaves 60 black pixels on either side.
  QRect target(QPoint(), FFrame.size().scaled(size(), Qt::KeepAspectRatio));
  target.moveCenter(rect().center());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, FFrame);
}

TUseWebcamForm::TUseWebcamForm(std::unique_ptr<TFrameSource> source, QWidget* parent)
    : QDialog(parent), FSource(std::move(source)) {
  setObjectName(QStringLiteral("UseWebcamForm"));
  setWindowTitle(QStringLiteral("Capture Web-camera"));
  // An empty result means the file dialog was cancelled; Browse then keeps the old name.
  ChooseFileName = [this](const QString& current) {
    return QFileDialog::getSaveFileName(this, QString(), current, QStringLiteral("Bitmaps (*.bmp)"));
  };

  cbCamera = new QComboBox(this);
  cbCamera->setObjectName(QStringLiteral("cbCamera"));
  cbCamera->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  VideoCap = new TVideoPreview(this);
  lblMessage = new QLabel(this);
  lblMessage->setObjectName(QStringLiteral("lblMessage"));
  lblMessage->setAlignment(Qt::AlignCenter);
  lblMessage->setWordWrap(true);
  lblMessage->setMinimumSize(320, 240);
  lblMessage->setFrameShape(QFrame::StyledPanel);
  edtFileName = new QLineEdit(CaptureFileName(app::DocumentsFolder() + QStringLiteral("Capture"), QDateTime::currentDateTime()), this);
  edtFileName->setObjectName(QStringLiteral("edtFileName"));
  auto button = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(QLatin1String(name));
    // QDialog lets Enter press an auto-default button, so without this Enter in the file name
    // field could trigger one of them.
    b->setAutoDefault(false);
    return b;
  };
  btnBrowse = button("btnBrowse", QStringLiteral("..."));
  btnMakeImage = button("btnMakeImage", QStringLiteral("Make Image"));
  btnSettings = button("btnSettings", QStringLiteral("Settings"));
  btnDriver = button("btnDriver", QStringLiteral("Driver"));
  btnClose = button("btnClose", QStringLiteral("Close"));
  btnBrowse->setFixedWidth(edtFileName->sizeHint().height() * 2);
  btnMakeImage->setEnabled(false);

  auto* cameraRow = new QHBoxLayout;
  cameraRow->addWidget(new QLabel(QStringLiteral("Camera:"), this));
  cameraRow->addWidget(cbCamera, 1);
  // Preview and message share one place, and one of them is visible at a time.
  FPages = new QStackedLayout;
  FPages->addWidget(VideoCap);
  FPages->addWidget(lblMessage);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(edtFileName, 1);
  fileRow->addWidget(btnBrowse);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnMakeImage, btnSettings, btnDriver}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);
  auto* column = new QVBoxLayout(this);
  column->addLayout(cameraRow);
  column->addLayout(FPages, 1);
  column->addLayout(fileRow);
  column->addLayout(buttons);
  resize(520, 480);

  // A format index belongs to one camera's list, so picking another camera goes back to -1, that
  // camera's own choice, before connecting.
  connect(cbCamera, &QComboBox::currentIndexChanged, this, [this] {
    FFormat = -1;
    ConnectCamera();
  });
  connect(btnBrowse, &QPushButton::clicked, this, &TUseWebcamForm::Browse);
  connect(btnMakeImage, &QPushButton::clicked, this, &TUseWebcamForm::MakeImage);
  connect(btnSettings, &QPushButton::clicked, this, &TUseWebcamForm::ChooseFormat);
  connect(btnDriver, &QPushButton::clicked, this, &TUseWebcamForm::LookForCameras);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(FSource.get(), &TFrameSource::Connected, this, [this] { btnMakeImage->setEnabled(true); });
  connect(FSource.get(), &TFrameSource::FrameArrived, VideoCap, &TVideoPreview::SetFrame);
  connect(FSource.get(), &TFrameSource::Failed, this, [this](const QString& text) {
    FSource->Disconnect();
    ShowMessage(QStringLiteral("The camera cannot be used: %1").arg(text));
  });
  // A hidden dialog has released its camera, and a change in the device list must not start it
  // again; showEvent reads the list anyway.
  connect(FSource.get(), &TFrameSource::CamerasChanged, this, [this] {
    if (isVisible()) LookForCameras();
  });
}

TUseWebcamForm::~TUseWebcamForm() { FSource->Disconnect(); }

QString TUseWebcamForm::FileName() const { return edtFileName->text(); }

void TUseWebcamForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  LookForCameras();
}

// Accepting and rejecting both hide the dialog, so the camera is released whichever way it closes.
// The file name field is left alone because CaptureWebcam reads it afterwards.
void TUseWebcamForm::hideEvent(QHideEvent* event) {
  FSource->Disconnect();
  btnMakeImage->setEnabled(false);
  VideoCap->Clear();
  QDialog::hideEvent(event);
}

void TUseWebcamForm::ReadCameras() {
  const QString current = cbCamera->currentText();
  // Clearing and refilling the box would otherwise emit currentIndexChanged, which resets FFormat
  // and connects while the list is half built. LookForCameras connects once, after the list is
  // complete.
  QSignalBlocker quiet(cbCamera);
  cbCamera->clear();
  cbCamera->addItems(FSource->Cameras());
  // The camera in use stays chosen while it is still there.
  cbCamera->setCurrentIndex(std::max(0, cbCamera->findText(current)));
  // Driver stays enabled with an empty list, as it is the way to search again.
  cbCamera->setEnabled(cbCamera->count() > 0);
  btnSettings->setEnabled(cbCamera->count() > 0);
}

// Connects to the box's current camera with FFormat. Make Image stays disabled until the source
// delivers a first frame, so a slow or failing camera cannot be captured from.
void TUseWebcamForm::ConnectCamera() {
  btnMakeImage->setEnabled(false);
  VideoCap->Clear();
  if (cbCamera->count() == 0) {
    FSource->Disconnect();
    ShowMessage(kNoCamera);
    return;
  }
  // The page must change before Connect, which can emit Failed before it returns, for example when
  // the camera has just been unplugged. The handler then switches to the message, and the opposite
  // order would cover it with an empty preview.
  FPages->setCurrentWidget(VideoCap);
  FSource->Connect(cbCamera->currentIndex(), FFormat);
}

void TUseWebcamForm::ShowMessage(const QString& text) {
  lblMessage->setText(text);
  FPages->setCurrentWidget(lblMessage);
  btnMakeImage->setEnabled(false);
}

void TUseWebcamForm::Browse() {
  const QString chosen = ChooseFileName(edtFileName->text());
  if (!chosen.isEmpty()) edtFileName->setText(WithBmpExtension(chosen));
}

void TUseWebcamForm::ChooseFormat() {
  QMenu menu(this);
  const QStringList formats = FSource->Formats(cbCamera->currentIndex());
  for (int i = 0; i < formats.size(); ++i) {
    QAction* item = menu.addAction(formats[i]);
    item->setCheckable(true);
    // While FFormat is -1 no entry is checked.
    item->setChecked(i == FFormat);
    connect(item, &QAction::triggered, this, [this, i] {
      FFormat = i;
      ConnectCamera();
    });
  }
  // A menu without entries would show nothing, so a disabled one stands in for the list.
  if (formats.isEmpty()) menu.addAction(QStringLiteral("The camera's own format"))->setEnabled(false);
  menu.exec(btnSettings->mapToGlobal(QPoint(0, btnSettings->height())));
}

void TUseWebcamForm::LookForCameras() {
  ReadCameras();
  ConnectCamera();
}

void TUseWebcamForm::MakeImage() {
  // This copy stays the same picture even if the source receives further frames during the save.
  const QImage frame = FSource->CurrentFrame();
  if (frame.isNull()) return;
  // The frame is written as BMP, so the name says so.
  const QString name = WithBmpExtension(edtFileName->text());
  // Written back before saving, so that FileName returns the very path used for the file,
  // extension included.
  edtFileName->setText(name);
  try {
    // mkpath also succeeds when the folder already exists. A failure is thrown so that it reaches
    // the same error box as a failed save.
    if (!QDir().mkpath(QFileInfo(name).absolutePath()))
      throw std::runtime_error("Unable to create folder: " + QFile::encodeName(QFileInfo(name).absolutePath()).toStdString());
    storage::SaveToImageFile(app::BitmapFromImage(frame), QFile::encodeName(name).toStdString());
  } catch (const std::exception& e) {
    // The window stays open, so another name can be tried.
    app::ShowError(QString::fromUtf8(e.what()));
    return;
  }
  accept();
}

// The form is looked up by the object name its constructor sets and is owned by the window. It is
// created on first use and reused later, so the file name and chosen format carry over between
// calls.
void CaptureWebcam(app::TVantor& window) {
  auto* form = window.findChild<TUseWebcamForm*>(QStringLiteral("UseWebcamForm"), Qt::FindDirectChildrenOnly);
  if (!form) form = new TUseWebcamForm(std::make_unique<TCameraFrameSource>(), &window);
  if (form->exec() != QDialog::Accepted) return;
  // The capture is already on disk here; when SaveChangesFirst returns false the file remains but
  // is not opened, and the current document stays.
  if (window.FileCommands().SaveChangesFirst()) window.OpenImage(form->FileName(), 0);
}

}  // namespace services
