/*
 * Offers four tool buttons that hand a tool number to the controller, and two rows of controls
 * that describe the distortion brush. The sliders hold the actual values; the edit boxes and
 * up-downs mirror them. Whichever control the user touches, its handler calls the row's setter,
 * which goes through WriteRow to update all three controls and then asks the controller to rebuild
 * the brush. A shared flag stops the signals this sets off from starting another round.
 */
#include "features/ftCaricature.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/Commons.h"

namespace features {

namespace {

// These values only choose which picture ToolPicture draws. The tool numbers sent to the
// controller are separate.
enum { kPutty, kWarp, kTwirl, kWizard };

// Side of the square pictures in pixels. The coordinates in ToolPicture are fixed for this side,
// so changing one means changing the other.
constexpr int kPicture = 90;

// A small face: the subject every picture shows being changed.
void DrawFace(QPainter& p, QPointF c, double r) {
  p.setPen(QPen(QColor(90, 60, 40), 2));
  p.setBrush(QColor(250, 214, 178));
  p.drawEllipse(c, r * 0.82, r);
  p.setBrush(QColor(60, 60, 60));
  p.drawEllipse(c + QPointF(-r * 0.32, -r * 0.2), r * 0.1, r * 0.1);
  p.drawEllipse(c + QPointF(r * 0.32, -r * 0.2), r * 0.1, r * 0.1);
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. Starting
  // at 200 and sweeping 140 degrees ends at 340, the lower part of the ellipse, which makes the
  // smile.
  p.drawArc(QRectF(c.x() - r * 0.35, c.y() + r * 0.1, r * 0.7, r * 0.5), 200 * 16, 140 * 16);
}

// The buttons' pictures, drawn rather than shipped so that they follow the panel's size.
QPixmap ToolPicture(int kind) {
  QPixmap pm(kPicture, kPicture);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QPointF c(45, 42);
  QPen accent(QColor(200, 40, 40), 3);
  switch (kind) {
    case kPutty: {
      DrawFace(p, c, 28);
      // A chin pulled down.
      p.setPen(accent);
      p.drawLine(QPointF(45, 62), QPointF(45, 82));
      p.setBrush(QColor(200, 40, 40));
      p.drawPolygon(QPolygonF({QPointF(39, 76), QPointF(51, 76), QPointF(45, 86)}));
      break;
    }
    case kWarp: {
      DrawFace(p, c, 28);
      // One eye blown up under a round brush.
      p.setPen(QPen(QColor(60, 60, 60), 1));
      p.setBrush(QColor(60, 60, 60));
      p.drawEllipse(c + QPointF(9, -6), 7, 7);
      p.setPen(QPen(accent.color(), 2, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c + QPointF(9, -6), 15, 15);
      break;
    }
    case kTwirl: {
      DrawFace(p, c, 28);
      QPainterPath spiral;
      for (int i = 0; i <= 120; ++i) {
        // t runs from 0 to 1, so the angle makes two full turns while the radius grows from 3 to
        // 23 pixels.
        const double t = i / 120.0, a = t * 4 * M_PI, r = 3 + t * 20;
        const QPointF q = c + QPointF(r * std::cos(a), r * std::sin(a));
        if (i == 0) spiral.moveTo(q);
        else spiral.lineTo(q);
      }
      p.setPen(accent);
      p.setBrush(Qt::NoBrush);
      p.drawPath(spiral);
      break;
    }
    // Serves kWizard. The face is smaller here, 24 instead of 28, to leave room inside the dashed
    // rectangle.
    default: {
      DrawFace(p, c, 24);
      p.setPen(QPen(QColor(40, 90, 200), 2, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(14, 12, 62, 62));
      // The wand.
      p.setPen(QPen(QColor(70, 40, 20), 4, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(60, 84), QPointF(82, 62));
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(240, 190, 20));
      QPolygonF star;
      for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up and alternating between radius 8 and
        // 3.5, give a star with five tips.
        const double a = -M_PI / 2 + i * M_PI / 5, r = i % 2 ? 3.5 : 8;
        star << QPointF(82 + r * std::cos(a), 60 + r * std::sin(a));
      }
      p.drawPolygon(star);
      break;
    }
  }
  return pm;
}

}  // namespace

TCaricature::TCaricature(QWidget* owner) : TFeature(owner) {
  setObjectName("TCaricature");
  setProperty("helpKeyword", QStringLiteral("caricature panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The buttons fill the frame above the brush parameters, top to bottom, then left to right.
  auto* flow = new QWidget(this);
  flow->setObjectName("FlowPanel1");
  flow->setAutoFillBackground(true);
  QPalette white = flow->palette();
  white.setColor(QPalette::Window, Qt::white);
  flow->setPalette(white);
  auto* grid = new QGridLayout(flow);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(4);
  group_ = new QButtonGroup(this);
  // Checking one button releases the others, so the panel shows a single chosen tool.
  group_->setExclusive(true);
  tbPutty = MakeToolButton("tbPutty", "Putty effect", kPutty, 192);
  tbWarp = MakeToolButton("tbWarp", "Warp effect", kWarp, 193);
  tbTwirl = MakeToolButton("tbTwirl", "Twirl effect", kTwirl, 194);
  tbWizard = MakeToolButton("tbWizard", "Caricature Wizard", kWizard, 202);
  grid->addWidget(tbPutty, 0, 0);
  grid->addWidget(tbWarp, 1, 0);
  grid->addWidget(tbTwirl, 0, 1);
  grid->addWidget(tbWizard, 1, 1);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(2, 1);
  layout->addWidget(flow, 1);

  GroupBox1 = new QGroupBox(QStringLiteral(" Brush Parameters "), this);
  GroupBox1->setObjectName("GroupBox1");
  auto* rows = new QGridLayout(GroupBox1);
  layout->addWidget(GroupBox1);
  // Builds one row and hands its controls back through the reference parameters. The starting
  // values are set before the signals are connected further down, so building the panel doesn't
  // reach WriteRow while some controls are still missing.
  auto makeRow = [&](int r, const QString& prefix, const QString& caption, int min, int max, int at, int step,
                     QSlider*& bar, QLineEdit*& edit, TUpDown*& upDown) {
    auto* label = new QLabel(caption, GroupBox1);
    label->setObjectName(prefix + "Label");
    bar = new QSlider(Qt::Horizontal, GroupBox1);
    bar->setObjectName(prefix + "Bar");
    bar->setRange(min, max);
    bar->setValue(at);
    edit = new QLineEdit(QString::number(at), GroupBox1);
    edit->setObjectName(prefix + "Edit");
    edit->setFixedWidth(44);
    upDown = new TUpDown(min, max, at, step, GroupBox1);
    upDown->setObjectName(prefix + "UpDown");
    rows->addWidget(label, r, 0);
    rows->addWidget(bar, r, 1);
    rows->addWidget(edit, r, 2);
    rows->addWidget(upDown, r, 3);
  };
  makeRow(0, "Size", "Size:", 0, 1000, 100, 5, SizeBar, SizeEdit, SizeUpDown);
  makeRow(1, "Pinch", "Effect", -100, 100, 0, 1, PinchBar, PinchEdit, PinchUpDown);

  connect(SizeBar, &QSlider::valueChanged, this, [this] { SizeBarChange(); });
  connect(SizeEdit, &QLineEdit::textChanged, this, [this] { SizeEditChange(); });
  // The up-down reports through a plain function instead of a Qt signal, so it is assigned rather
  // than connected.
  SizeUpDown->OnClick = [this] { SizeUpDownClick(); };
  connect(PinchBar, &QSlider::valueChanged, this, [this] { PinchBarChange(); });
  connect(PinchEdit, &QLineEdit::textChanged, this, [this] { PinchEditChange(); });
  PinchUpDown->OnClick = [this] { PinchUpDownClick(); };
}

QToolButton* TCaricature::MakeToolButton(const char* name, const QString& hint, int kind, int tool) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setIcon(QIcon(ToolPicture(kind)));
  b->setIconSize(QSize(kPicture, kPicture));
  b->setFixedSize(kPicture + 4, kPicture + 4);
  group_->addButton(b);
  connect(b, &QToolButton::clicked, this, [this, tool] { ChooseTool(tool); });
  return b;
}

void TCaricature::Activate(unsigned param) {
  TFeature::Activate(param);
  // The same numbers as those given to MakeToolButton in the constructor and used by the click
  // methods below; all three places must agree.
  QToolButton* b = param == 192   ? tbPutty
                   : param == 193 ? tbWarp
                   : param == 194 ? tbTwirl
                   : param == 202 ? tbWizard
                                  : nullptr;
  if (!b) return;
  // setChecked doesn't emit clicked, so the tool has to be chosen explicitly afterwards.
  b->setChecked(true);
  ChooseTool(int(param));
}

void TCaricature::ChooseTool(int tool) {
  if (Controller()) Controller()->SetActiveTool(tool);
}

void TCaricature::tbPuttyClick() { ChooseTool(192); }
void TCaricature::tbWarpClick() { ChooseTool(193); }
void TCaricature::tbTwirlClick() { ChooseTool(194); }
void TCaricature::tbWizardClick() { ChooseTool(202); }

// Setting the slider and the edit box emits their change signals, which lead back here through the
// handlers. The flag makes these nested calls return at once. Typing 250 as the size moves the
// slider, whose signal asks for 250 again and stops at the first line, so the brush is rebuilt
// once.
void TCaricature::WriteRow(QSlider* bar, QLineEdit* edit, TUpDown* upDown, int v) {
  if (_Mutex) return;
  _Mutex = true;
  // The destructor clears the flag on every way out, exceptions included. A flag left set would
  // make the panel ignore all later changes.
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{_Mutex};
  bar->setValue(v);
  // This also tidies what was typed: 007 becomes 7.
  edit->setText(QString::number(v));
  upDown->SetPosition(v);
  if (Controller()) Controller()->UpdateDistortionBrush();
}

void TCaricature::EditChanged(QLineEdit* edit, void (TCaricature::*write)(int)) {
  // While WriteRow is filling the box the text is already the right number, so it isn't parsed
  // again.
  if (_Mutex) return;
  const QString text = edit->text();
  // The slider keeps its last value meanwhile, and the brush isn't touched.
  if (text.isEmpty()) return;
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok) {
    app::ShowError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return;
  }
  (this->*write)(v);
}

int TCaricature::BrushSize() const { return SizeBar->value(); }
// Clamping comes before the row is written, so all three controls show the limited number: typing
// 5000 puts 1000 in the box as well.
void TCaricature::SetBrushSize(int v) { WriteRow(SizeBar, SizeEdit, SizeUpDown, std::clamp(v, 0, 1000)); }
// The gauge keeps the effect within -100 .. 100, so the brush never sees more.
int TCaricature::BrushPinch() const { return PinchBar->value(); }
void TCaricature::SetBrushPinch(int v) { WriteRow(PinchBar, PinchEdit, PinchUpDown, v); }

// The slider already stands at this value, so setting it again emits nothing and only the other
// two controls move.
void TCaricature::SizeBarChange() { SetBrushSize(SizeBar->value()); }
void TCaricature::SizeEditChange() { EditChanged(SizeEdit, &TCaricature::SetBrushSize); }
void TCaricature::SizeUpDownClick() { SetBrushSize(SizeUpDown->Position()); }
void TCaricature::PinchBarChange() { SetBrushPinch(PinchBar->value()); }
void TCaricature::PinchEditChange() { EditChanged(PinchEdit, &TCaricature::SetBrushPinch); }
void TCaricature::PinchUpDownClick() { SetBrushPinch(PinchUpDown->Position()); }

}  // namespace features
