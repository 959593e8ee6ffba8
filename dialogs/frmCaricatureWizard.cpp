/*
 * Shows a face under a series of distortion templates and writes the chosen result back into the
 * caller's bitmap. Execute sets up the run and starts with template 0; each later choice by list,
 * button or thumbnail goes through ShowTemplate. That method distorts a fresh copy of the original
 * on a worker thread, while a local event loop keeps the window alive and the controls are
 * disabled. FPreviewBmp holds the latest result, and Execute copies it to the bitmap only after
 * OK. FOriginalBmp is borrowed from the caller and set only while Execute runs.
 */
#include "dialogs/frmCaricatureWizard.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "dialogs/PreviewImage.h"
#include "storage/BitmapHelpers.h"

namespace dialogs {

TWorkThread::TWorkThread(effects::TDistortionTemplate& Template, gr::TBitmap32& Bmp,
                         effects::TDistortionTemplateMapEvent MapEvent, std::function<void()> OnDone)
    : FTemplate(Template), FBmp(Bmp), FMapEvent(std::move(MapEvent)), FOnDone(std::move(OnDone)) {
  // Started in the body and not among the initialisers, because Execute at once reads the members
  // they set.
  FThread = std::thread([this] { Execute(); });
}

TWorkThread::~TWorkThread() {
  // Joining here means that leaving the worker's scope waits until the bitmap is no longer being
  // written.
  if (FThread.joinable()) FThread.join();
}

void TWorkThread::Execute() {
  try {
    FTemplate.Apply(FBmp, FMapEvent);
    FReturnValue = 1;
  } catch (...) {
    // An exception leaving a thread's function would end the program, so a failure is kept as -1.
    FReturnValue = -1;
  }
  // Called on the worker thread, and after a failure too; otherwise the loop waiting in
  // ShowTemplate would never end.
  if (FOnDone) FOnDone();
}

namespace {

// A thumbnail: the face with one template, a click shows that template again.
class TThumbnail : public QFrame {
 public:
  TThumbnail(int tag, const QImage& picture, std::function<void(int)> onClick, QWidget* parent)
      : QFrame(parent), tag_(tag), onClick_(std::move(onClick)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setObjectName(QStringLiteral("Thumbnail%1").arg(tag));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    image_ = new TPreviewImage(this);
    image_->SetPicture(picture);
    // The picture fills the frame's layout and receives the mouse press, so the click is taken
    // from it.
    image_->OnMouseDown = [this](QMouseEvent*) { onClick_(tag_); };
    l->addWidget(image_);
  }
  int Tag() const { return tag_; }

 private:
  int tag_;
  std::function<void(int)> onClick_;
  TPreviewImage* image_;
};

}  // namespace

TCaricatureWizard::TCaricatureWizard(QWidget* owner)
    : QDialog(owner),
      FAutoFaceFeatureTemplates(effects::CreateAutoFaceFeatureTemplates()),
      FManualFaceFeatureTemplates(effects::CreateManualFaceFeatureTemplates()) {
  setObjectName("TCaricatureWizard");
  setWindowTitle(QStringLiteral("Caricature Wizard"));
  resize(544, 415);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel(QStringLiteral("Template:"), this));
  cbxTemplate = new QComboBox(this);
  cbxTemplate->setObjectName("cbxTemplate");
  top->addWidget(cbxTemplate, 1);
  layout->addLayout(top);

  auto* middle = new QHBoxLayout();
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setFixedWidth(126);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  ThumbGrid = new QWidget(ScrollBox1);
  ThumbRows = new QGridLayout(ThumbGrid);
  ThumbRows->setContentsMargins(0, 0, 0, 0);
  ThumbRows->setSpacing(0);
  // This width, what is left beside the scroll bar, later becomes the side of each thumbnail.
  ThumbGrid->setFixedWidth(126 - ScrollBox1->verticalScrollBar()->sizeHint().width() - 2);
  ThumbGrid->setFixedHeight(0);
  ScrollBox1->setWidget(ThumbGrid);
  middle->addWidget(ScrollBox1);
  imgPreview = new TPreviewImage(this);
  imgPreview->setObjectName("imgPreview");
  middle->addWidget(imgPreview, 1);
  layout->addLayout(middle, 1);

  // A child of the preview outside any layout, so ShowTemplate has to centre it by hand.
  pnlWait = new QFrame(imgPreview);
  pnlWait->setObjectName("pnlWait");
  pnlWait->setFrameStyle(QFrame::Panel | QFrame::Raised);
  pnlWait->setAutoFillBackground(true);
  auto* waitRow = new QHBoxLayout(pnlWait);
  waitRow->addWidget(new QLabel(QStringLiteral("Working, please wait"), pnlWait));
  lblDots = new QLabel(pnlWait);
  lblDots->setObjectName("lblDots");
  lblDots->setFixedWidth(20);
  waitRow->addWidget(lblDots);
  pnlWait->adjustSize();
  pnlWait->hide();

  auto* bottom = new QHBoxLayout();
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    bottom->addWidget(b);
    return b;
  };
  btnPrev = button("btnPrev", QStringLiteral("Previous"));
  btnNext = button("btnNext", QStringLiteral("Next"));
  bottom->addStretch(1);
  btnOk = button("btnOk", QStringLiteral("Ok"));
  btnCancel = button("btnCancel", QStringLiteral("Cancel"));
  btnOk->setDefault(true);
  layout->addLayout(bottom);
  FDisablableControls = {cbxTemplate, btnPrev, btnNext, btnOk, btnCancel};

  // The activated signal does not answer setCurrentIndex, so ShowTemplate can set the list without
  // calling itself.
  connect(cbxTemplate, &QComboBox::activated, this, [this](int i) {
    if (!FControlsDisabled) ShowTemplate(i);
  });
  connect(btnPrev, &QPushButton::clicked, this, [this] { ShowTemplate(FCurrStep - 1); });
  connect(btnNext, &QPushButton::clicked, this, [this] { ShowTemplate(FCurrStep + 1); });
  connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TCaricatureWizard::~TCaricatureWizard() = default;

const effects::TDistortionTemplates& TCaricatureWizard::Templates() const {
  // ShowTemplate picks its map event by the same flag; the template set and the event have to stay
  // matched.
  return FUseFaceFeaturePoints ? FManualFaceFeatureTemplates : FAutoFaceFeatureTemplates;
}

int TCaricatureWizard::ThumbnailCount() const { return int(ThumbGrid->findChildren<TThumbnail*>().size()); }

void TCaricatureWizard::closeEvent(QCloseEvent* e) {
  if (FControlsDisabled) e->ignore();
  else QDialog::closeEvent(e);
}

void TCaricatureWizard::reject() {
  // Escape too waits for the template being computed.
  if (!FControlsDisabled) QDialog::reject();
}

// Calls must come in pairs: disabling records each control's state by its place in the list, and
// enabling reads those records back. Disabling twice in a row would record everything as disabled.
void TCaricatureWizard::SetControlsDisabled(bool disabled) {
  if (disabled) {
    FDisablableControlStates.clear();
    for (QWidget* w : FDisablableControls) {
      FDisablableControlStates.push_back(w->isEnabled());
      w->setEnabled(false);
    }
  } else {
    for (std::size_t i = 0; i < FDisablableControls.size(); ++i)
      FDisablableControls[i]->setEnabled(FDisablableControlStates[i]);
  }
  FControlsDisabled = disabled;
}

void TCaricatureWizard::ShowTemplate(int n) {
  // The same step is not computed again, and without an original bitmap, that is outside Execute,
  // nothing happens.
  if (n == FCurrStep || !FOriginalBmp) return;
  SetControlsDisabled(true);
  pnlWait->move((imgPreview->width() - pnlWait->width()) / 2, (imgPreview->height() - pnlWait->height()) / 2);
  pnlWait->show();
  pnlWait->raise();
  const int index = std::clamp(n, 0, cbxTemplate->count() - 1);
  cbxTemplate->setCurrentIndex(index);
  FCurrStep = index;
  // Each template starts from the original pixels, so distortions do not add up from one step to
  // the next.
  FPreviewBmp = *FOriginalBmp;
  FPreviewBmp.SetResampler(gr::TResamplerKind::Linear);

  // The window keeps painting and answering while the worker computes; the dots show it lives.
  QEventLoop wait;
  QTimer dots;
  dots.setInterval(200);
  connect(&dots, &QTimer::timeout, this, [this] {
    // The text grows to three dots, one every 200 ms, and then starts again from empty.
    lblDots->setText(lblDots->text().size() == 3 ? QString() : lblDots->text() + QLatin1Char('.'));
  });
  dots.start();
  {
    // The block joins the worker before FPreviewBmp is read below. The loop is declared outside
    // it, since the worker's last act is to post a quit to that loop; the queued call carries it
    // over to the loop's own thread.
    TWorkThread worker(*Templates()[std::size_t(index)], FPreviewBmp,
                       FUseFaceFeaturePoints ? effects::ManualMapEvent(FRect, FFaceFeaturePoints)
                                             : effects::AutoMapEvent(FRect),
                       [&wait] { QMetaObject::invokeMethod(&wait, "quit", Qt::QueuedConnection); });
    // A quit posted before the loop runs still ends it.
    wait.exec();
  }
  dots.stop();

  imgPreview->SetPicture(ToImage(*storage::CopyRect(FPreviewBmp, FPreviewRect)));
  // Step 0 is the entry named "Original" and gets no thumbnail.
  if (index != 0) AddThumbnail(index);
  SetControlsDisabled(false);
  pnlWait->hide();
  // These come after SetControlsDisabled(false), which would otherwise overwrite them with the
  // states of the previous step.
  btnPrev->setEnabled(index > 0);
  btnNext->setEnabled(index < cbxTemplate->count() - 1);
}

void TCaricatureWizard::AddThumbnail(int n) {
  for (TThumbnail* t : ThumbGrid->findChildren<TThumbnail*>())
    if (t->Tag() == n) return;
  const int side = ThumbGrid->width();
  const int w = FRect.Width(), h = FRect.Height();
  // The smaller ratio keeps the whole face inside the square: 200 × 300 with a side of 100 gives
  // 67 × 100.
  const double c = std::min(double(side) / w, double(side) / h);
  const QImage face = ToImage(*storage::CopyRect(FPreviewBmp, FRect))
                          .scaled(int(std::lround(c * w)), int(std::lround(c * h)), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
  auto* thumb = new TThumbnail(n, face, [this](int tag) {
    if (!FControlsDisabled) ShowTemplate(tag);
  }, ThumbGrid);
  // QGridLayout reports one row even when empty, so the first thumbnail needs its own test to land
  // in row 0.
  const int row = ThumbRows->rowCount() == 1 && !ThumbRows->itemAtPosition(0, 0) ? 0 : ThumbRows->rowCount();
  thumb->setFixedSize(side, side + 2);
  ThumbRows->addWidget(thumb, row, 0);
  // The new thumbnail is already a child of the grid and is counted: three with a side of 100 need
  // 306 pixels.
  ThumbGrid->setFixedHeight((side + 2) * ThumbnailCount());
  thumb->show();
  ScrollBox1->ensureWidgetVisible(thumb);
}

bool TCaricatureWizard::Execute(gr::TBitmap32& Bitmap, const gr::TRect& Rect,
                                const effects::TFaceFeaturePoints& FaceFeaturePoints, bool UseFaceFeaturePoints) {
  // With -1 the first ShowTemplate(0) is not taken for a repeat of the current step.
  FCurrStep = -1;
  FRect = Rect;
  FFaceFeaturePoints = FaceFeaturePoints;
  FUseFaceFeaturePoints = UseFaceFeaturePoints;
  FOriginalBmp = &Bitmap;
  // The preview adds half the face's size on each side, cut at the bitmap's edges: a face from 100
  // to 200 across and 80 to 200 down, in a bitmap of 400 × 240, shows 50 to 250 by 20 to 240.
  const int w = (Rect.Right - Rect.Left) / 2, h = (Rect.Bottom - Rect.Top) / 2;
  FPreviewRect = gr::TRect{std::max(0, Rect.Left - w), std::max(0, Rect.Top - h), std::min(Bitmap.Width(), Rect.Right + w),
                           std::min(Bitmap.Height(), Rect.Bottom + h)};
  cbxTemplate->clear();
  for (std::size_t i = 0; i < Templates().size(); ++i) cbxTemplate->addItem(QStringLiteral("Template %1").arg(i));
  cbxTemplate->setItemText(0, QStringLiteral("Original"));
  // Shown once the dialog is up, so that the first preview already has the dialog's size.
  QTimer::singleShot(0, this, [this] { ShowTemplate(0); });
  const bool ok = exec() == QDialog::Accepted;

  imgPreview->SetPicture(QImage());
  // The step is still -1 if no template was ever shown, and then the bitmap is left alone.
  if (ok && FCurrStep >= 0) {
    // The layer keeps its own way of drawing; only the pixels are the wizard's.
    const gr::TResamplerKind kind = Bitmap.Resampler();
    Bitmap.Assign(FPreviewBmp);
    Bitmap.SetResampler(kind);
  }
  FPreviewBmp = gr::TBitmap32();
  FOriginalBmp = nullptr;
  // Deleted at once and not later, so the next run finds no old tags and counts from zero.
  for (TThumbnail* t : ThumbGrid->findChildren<TThumbnail*>()) delete t;
  ThumbGrid->setFixedHeight(0);
  return ok;
}

}  // namespace dialogs
