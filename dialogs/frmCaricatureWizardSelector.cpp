/*
 * Lets the user choose between templates placed by the rectangle alone and templates placed by
 * five face points, and gathers those points on a preview of the rectangle. Run resets the state,
 * opens the dialog modally and copies the result out only on acceptance. FCurrFeature doubles as
 * the count of points placed: clicks raise it one at a time, while a found face sets it to the
 * full five at once. The page shown at the end decides which way was chosen, so the button states
 * have to follow page, radio choice and count.
 */
#include "dialogs/frmCaricatureWizardSelector.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>

#include "app/Commons.h"
#include "dialogs/PreviewImage.h"
#include "faces/FaceFinder.h"
#include "storage/BitmapHelpers.h"

using effects::TFaceFeature;

namespace dialogs {

namespace {

// Indexed by the number of points already placed, so the entry read is the next one to ask for.
// The order must match TFaceFeature, FPoints and the array built in FindFaceClick.
const char* const kFeatureNames[] = {"left eye", "right eye", "nose", "left mouth corner", "right mouth corner"};
const QString kCompleted = QStringLiteral("Face features selection completed. Please click Continue.");
// How near a finished point a press must be to drag it, control pixels.
constexpr double kGrip = 7;

}  // namespace

TCaricatureWizardSelector::TCaricatureWizardSelector(QWidget* owner) : QDialog(owner) {
  setObjectName("TCaricatureWizardSelector");
  setWindowTitle(QStringLiteral("Caricature Wizard"));
  resize(426, 364);
  auto* layout = new QVBoxLayout(this);
  lblHeader = new QLabel(this);
  lblHeader->setObjectName("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);
  layout->addWidget(lblHeader);

  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  auto* step1 = new QWidget(PageControl1);
  step1->setObjectName("Step1");
  auto* step1Layout = new QVBoxLayout(step1);
  auto* box = new QGroupBox(step1);
  auto* boxLayout = new QVBoxLayout(box);
  RadioGroup1 = new QButtonGroup(this);
  // UpdateButtons, Run and FindFaceClick tell the two choices apart by the ids 0 and 1, so the
  // order of the texts matters.
  int id = 0;
  for (const char* text : {"Templates for automatically defined face features", "Templates for manually specified face features"}) {
    auto* b = new QRadioButton(QString::fromUtf8(text), box);
    b->setObjectName(QStringLiteral("RadioItem%1").arg(id));
    RadioGroup1->addButton(b, id++);
    boxLayout->addWidget(b);
  }
  step1Layout->addWidget(box);
  step1Layout->addStretch(1);
  auto* step2 = new QWidget(PageControl1);
  step2->setObjectName("Step2");
  auto* step2Layout = new QVBoxLayout(step2);
  imgPreview = new TPreviewImage(step2);
  imgPreview->setObjectName("imgPreview");
  step2Layout->addWidget(imgPreview);
  PageControl1->addWidget(step1);
  PageControl1->addWidget(step2);
  layout->addWidget(PageControl1, 1);

  auto* buttons = new QHBoxLayout();
  auto button = [&](const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  btnFindFace = button("btnFindFace", QStringLiteral("Find face"));
  buttons->addStretch(1);
  btnBack = button("btnBack", QStringLiteral("Back"));
  btnNext = button("btnNext", QStringLiteral("Next"));
  btnContinue = button("btnContinue", QStringLiteral("Continue"));
  btnCancel = button("btnCancel", QStringLiteral("Cancel"));
  btnContinue->setDefault(true);
  layout->addLayout(buttons);

  connect(RadioGroup1, &QButtonGroup::idClicked, this, [this] { UpdateButtons(); });
  connect(btnBack, &QPushButton::clicked, this, [this] { BackClick(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { NextClick(); });
  connect(btnFindFace, &QPushButton::clicked, this, [this] { FindFaceClick(); });
  connect(btnContinue, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  imgPreview->OnPaintStage = [this](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    for (int i = 0; i < int(FCurrFeature); ++i) p.drawEllipse(imgPreview->BitmapToControl(FPoints[i]), 4, 4);
  };
  imgPreview->OnMouseDown = [this](QMouseEvent* e) {
    // Once every feature is placed a press on one of them moves it.
    FDragged = -1;
    if (FCurrFeature == TFaceFeature::ffRightMouthCorner)
      for (int i = 0; i < 5; ++i) {
        // Measured on the control, so the grip does not depend on the preview's scale: a press off
        // by (3, 4) is 5 away and grabs the point, one off by (5, 5) is about 7.07 away and
        // misses. With two points in reach the later index wins.
        const QPointF d = imgPreview->BitmapToControl(FPoints[i]) - e->position();
        if (std::hypot(d.x(), d.y()) <= kGrip) FDragged = i;
      }
    if (FDragged < 0) PreviewClick(e->position());
  };
  imgPreview->OnMouseMove = [this](QMouseEvent* e) {
    QPointF p;
    if (FDragged >= 0 && (e->buttons() & Qt::LeftButton) && imgPreview->ControlToBitmap(e->position(), p)) {
      FPoints[FDragged] = p;
      imgPreview->update();
    }
  };
  imgPreview->OnMouseUp = [this](QMouseEvent*) { FDragged = -1; };
}

void TCaricatureWizardSelector::SetHeader(const QString& text) { lblHeader->setText(text); }

// Continue needs a complete choice: radio item 0 on the first page, or all five points on the
// second. Run relies on this, as it does not check the count itself before copying the points.
void TCaricatureWizardSelector::UpdateButtons() {
  const bool page1 = PageControl1->currentIndex() == 0;
  const int item = RadioGroup1->checkedId();
  btnNext->setEnabled(page1 && item == 1);
  btnBack->setEnabled(!page1);
  btnContinue->setEnabled(page1 ? item == 0 : FCurrFeature == TFaceFeature::ffRightMouthCorner);
}

void TCaricatureWizardSelector::BackClick() {
  SetHeader(QStringLiteral("Please select template set"));
  PageControl1->setCurrentIndex(0);
  UpdateButtons();
}

void TCaricatureWizardSelector::NextClick() {
  // Starts the clicks over: points placed before a Back are no longer drawn, though FPoints still
  // holds them until they are overwritten.
  FCurrFeature = TFaceFeature::ffNone;
  SetHeader(QStringLiteral("Please click ") + kFeatureNames[0]);
  PageControl1->setCurrentIndex(1);
  UpdateButtons();
  imgPreview->update();
}

void TCaricatureWizardSelector::PreviewClick(QPointF control) {
  if (FCurrFeature == TFaceFeature::ffRightMouthCorner) return;
  QPointF p;
  if (!imgPreview->ControlToBitmap(control, p)) return;
  // The count goes up first and the point is stored one below it: the first click turns 0 into 1,
  // fills FPoints[0] and asks for kFeatureNames[1], the right eye. After the fifth there is no
  // next name, hence the branch.
  FCurrFeature = TFaceFeature(int(FCurrFeature) + 1);
  FPoints[int(FCurrFeature) - 1] = p;
  if (FCurrFeature == TFaceFeature::ffRightMouthCorner) {
    btnContinue->setEnabled(true);
    SetHeader(kCompleted);
  } else {
    SetHeader(QStringLiteral("Please click ") + kFeatureNames[int(FCurrFeature)]);
  }
  imgPreview->update();
}

void TCaricatureWizardSelector::FindFaceClick() {
  const std::vector<faces::TFoundFace> found = faces::FindFaces(*FBitmap);
  if (found.empty()) {
    app::ShowInformation(QStringLiteral("No face was found. Please click the face features yourself."));
    RadioGroup1->button(1)->setChecked(true);
    NextClick();
    return;
  }
  const faces::TFoundFace& f = found.front();
  // Makes the found face the new rectangle and preview; the points below are relative to its
  // corner, so an eye at X 140 in a face with Left 100 is stored as 40. FRect keeps this face even
  // if the user then goes Back and continues with item 0.
  Prepare(*FBitmap, f.Rect);
  const gr::TPoint points[] = {f.LeftEye, f.RightEye, f.Nose, f.LeftMouth, f.RightMouth};
  for (int i = 0; i < 5; ++i) FPoints[i] = QPointF(points[i].X - f.Rect.Left, points[i].Y - f.Rect.Top);
  RadioGroup1->button(1)->setChecked(true);
  PageControl1->setCurrentIndex(1);
  FCurrFeature = TFaceFeature::ffRightMouthCorner;
  SetHeader(kCompleted);
  UpdateButtons();
  imgPreview->update();
}

void TCaricatureWizardSelector::Prepare(const gr::TBitmap32& bitmap, const gr::TRect& rect) {
  FRect = rect;
  const gr::TRect inside = gr::IntersectRect(rect, gr::TRect{0, 0, bitmap.Width(), bitmap.Height()});
  if (inside.IsEmpty()) imgPreview->SetPicture(QImage());
  else imgPreview->SetPicture(ToImage(*storage::CopyRect(bitmap, inside)));
}

bool TCaricatureWizardSelector::Run(const gr::TBitmap32& bitmap, gr::TRect& rect, bool& useFeatures,
                                    effects::TFaceFeaturePoints& points) {
  FBitmap = &bitmap;
  Prepare(bitmap, rect);
  FCurrFeature = TFaceFeature::ffNone;
  // setChecked does not emit idClicked, so the buttons are refreshed through BackClick, which also
  // returns a reused dialog to its first page.
  RadioGroup1->button(0)->setChecked(true);
  BackClick();
  const bool ok = exec() == QDialog::Accepted;
  FBitmap = nullptr;
  if (!ok) return false;
  rect = FRect;
  useFeatures = PageControl1->currentIndex() == 1;
  // Floor picks the pixel a point lies in: 12.9 gives 12. Without features `points` is left as the
  // caller passed it.
  if (useFeatures)
    for (int i = 0; i < 5; ++i)
      points[i] = gr::TPoint{int(std::floor(FPoints[i].x())), int(std::floor(FPoints[i].y()))};
  return true;
}

}  // namespace dialogs
