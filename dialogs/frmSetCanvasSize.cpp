/*
 * Lets the user pick a new canvas size and anchor for a picture, with a live preview. The edits
 * hold the numbers as text and FModel holds them as integers; each edit handler copies its value
 * into the model, may work out the other side, and repaints from the model. s_c1 and s_c2 tell
 * which edit is being handled, so that writing the other one does not answer back.
 * SetCurrentSize() has to come before use, as it gives the proportions and the starting size;
 * accept() checks both sides before closing.
 */
#include "dialogs/frmSetCanvasSize.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/DialogSupport.h"
#include "gr/Layers.h"

namespace dialogs {

// Ratio is width over height, so 10 x 8 gives 1.25. A ratio of 0 marks the entry that sets no
// size; the constructor selects it as the last one, so it has to stay at the end.
const std::array<TCanvasShape, 7>& CanvasShapes() {
  static const std::array<TCanvasShape, 7> shapes = {{
      {"10 x 8 Landscape", 1.25},
      {"4 x 6  Portrait", 2.0 / 3.0},
      {"5 x 7  Portrait", 5.0 / 7.0},
      {"6 x 4  Landscape", 1.5},
      {"7 x 5  Landscape", 1.4},
      {"8 x 10 Portrait", 0.8},
      {"Custom", 0},
  }};
  return shapes;
}

// Keeps the proportion of X to Y: with 800 by 600, a width of 400 gives 6 * (400 / 8) = 300. X
// must not be 0, which Edit1Change() checks first.
int TCanvasSizeModel::HeightForWidth(int cx) const {
  return gr::RoundHalfEven(Y / 100.0 * (cx / (X / 100.0)));
}

int TCanvasSizeModel::WidthForHeight(int cy) const {
  return gr::RoundHalfEven(X / 100.0 * (cy / (Y / 100.0)));
}

// Finds the largest canvas of that shape inside X by Y, so one side stays and the other shrinks to
// fit. For 1.25, 1000 by 600 is too wide and becomes 750 by 600, while 600 by 600 becomes 600 by
// 480.
void TCanvasSizeModel::ChooseShape(int index) {
  if (index < 0 || index >= int(CanvasShapes().size()) || CanvasShapes()[std::size_t(index)].Ratio == 0) return;
  const double r = CanvasShapes()[std::size_t(index)].Ratio;
  Constrain = false;
  CX = X;
  CY = Y;
  if (double(X) / Y > r) CX = gr::RoundHalfEven(r * CY);
  else CY = gr::RoundHalfEven(CX / r);
}

// The picture's longer side fills area and the canvas is drawn to the same scale. With area 300, a
// 400 by 200 picture becomes 300 by 150 and a 200 by 200 canvas 150 by 150; anchor 5 then moves
// the canvas right by half of 150, to 75.
TCanvasSizeModel::TPreview TCanvasSizeModel::Preview(int pictureWidth, int pictureHeight, int area) const {
  TPreview p;
  if (pictureWidth <= 0 || pictureHeight <= 0) return p;
  const int longer = std::max(pictureWidth, pictureHeight), shorter = std::min(pictureWidth, pictureHeight);
  const int other = gr::RoundHalfEven(double(area) * shorter / longer);
  const int pw = pictureWidth >= pictureHeight ? area : other;
  const int ph = pictureWidth >= pictureHeight ? other : area;
  const int cw = gr::RoundHalfEven(double(CX) / pictureWidth * pw);
  const int ch = gr::RoundHalfEven(double(CY) / pictureHeight * ph);
  p.Picture = gr::TRect{0, 0, pw, ph};
  p.Canvas = gr::TRect{0, 0, cw, ch};
  // Anchors run row by row: 6 gives column 2 and row 1. Each direction is settled by itself, so
  // the canvas may move sideways while the picture moves down.
  const int column = (std::clamp(Anchor, 1, 9) - 1) % 3, row = (std::clamp(Anchor, 1, 9) - 1) / 3;
  // The smaller rectangle moves, so the larger one always starts at the preview's corner.
  if (column > 0) {
    gr::TRect& smaller = pw < cw ? p.Picture : p.Canvas;
    const int d = std::abs(cw - pw) / (column == 1 ? 2 : 1);
    smaller.Left += d;
    smaller.Right += d;
  }
  if (row > 0) {
    gr::TRect& smaller = ph < ch ? p.Picture : p.Canvas;
    const int d = std::abs(ch - ph) / (row == 1 ? 2 : 1);
    smaller.Top += d;
    smaller.Bottom += d;
  }
  return p;
}

namespace {

// The preview: paints through the form.
class TPreviewBox : public QWidget {
 public:
  TPreviewBox(TSetCanvasSizeForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setMinimumSize(300, 300);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    form_->PaintBox1Paint(painter);
  }

 private:
  TSetCanvasSizeForm* form_;
};

// In anchor order, row by row, so entry i belongs to anchor i + 1.
const char* const kAnchorCaptions[9] = {"\u2196", "\u2191", "\u2197", "\u2190", "\u25AA",
                                        "\u2192", "\u2199", "\u2193", "\u2198"};

}  // namespace

TSetCanvasSizeForm::TSetCanvasSizeForm(const gr::TBitmap32& picture, QWidget* parent) : QDialog(parent), bmp(picture) {
  setObjectName(QStringLiteral("SetCanvasSizeForm"));
  setWindowTitle(QStringLiteral("Change Canvas Size"));
  setModal(true);
  resize(640, 640);

  auto* sizeGroup = new QGroupBox(QStringLiteral(" Canvas  Size "), this);
  auto* grid = new QGridLayout(sizeGroup);
  cbSize = new QComboBox(sizeGroup);
  cbSize->setObjectName(QStringLiteral("cbSize"));
  for (const TCanvasShape& s : CanvasShapes()) cbSize->addItem(QString::fromUtf8(s.Caption));
  cbSize->setCurrentIndex(int(CanvasShapes().size()) - 1);
  Edit1 = new QLineEdit(sizeGroup);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setAlignment(Qt::AlignRight);
  Edit2 = new QLineEdit(sizeGroup);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setAlignment(Qt::AlignRight);
  CheckBox1 = new QCheckBox(QStringLiteral("Constrain Proportions"), sizeGroup);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setChecked(true);
  grid->addWidget(new QLabel(QStringLiteral("Standard Size:"), sizeGroup), 0, 0);
  grid->addWidget(cbSize, 0, 1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Canvas Width:"), sizeGroup), 1, 0);
  grid->addWidget(Edit1, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("px"), sizeGroup), 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("Canvas Height:"), sizeGroup), 2, 0);
  grid->addWidget(Edit2, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("px"), sizeGroup), 2, 2);
  grid->addWidget(CheckBox1, 3, 0, 1, 3);

  auto* anchorGroup = new QGroupBox(QStringLiteral(" Anchors "), this);
  auto* anchorRow = new QHBoxLayout(anchorGroup);
  PaintBox1 = new TPreviewBox(this, anchorGroup);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  anchorRow->addWidget(PaintBox1, 1);
  auto* buttons = new QGridLayout();
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 9; ++i) {
    QToolButton* b = new QToolButton(anchorGroup);
    b->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
    b->setText(QString::fromUtf8(kAnchorCaptions[i]));
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedSize(28, 28);
    group->addButton(b, i + 1);
    buttons->addWidget(b, i / 3, i % 3);
    SpeedButtons[std::size_t(i)] = b;
    connect(b, &QToolButton::clicked, this, [this, i] { SpeedButtonClick(i + 1); });
  }
  SpeedButtons[0]->setChecked(true);
  anchorRow->addLayout(buttons);

  const TAcceptRejectButtons okCancel = AcceptRejectRow(*this, QStringLiteral("Ok"), QStringLiteral("Button1"),
                                                        QStringLiteral("Button2"));
  Button1 = okCancel.Ok;
  Button2 = okCancel.Cancel;

  auto* column = new QVBoxLayout(this);
  column->addWidget(sizeGroup);
  column->addWidget(anchorGroup, 1);
  column->addLayout(okCancel.Row);

  // textChanged is also sent when code sets the text, which is why the handlers need s_c1 and
  // s_c2. activated is sent only for the user's choice.
  connect(Edit1, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit1Change(); }); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit2Change(); }); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { FModel.Constrain = on; });
  connect(cbSize, &QComboBox::activated, this, [this](int index) { Guarded([this, index] { cbSizeChange(index); }); });
}

void TSetCanvasSizeForm::SetCurrentSize(int width, int height) {
  FModel.X = width;
  FModel.Y = height;
  // Filling both edits must not let the first one's handler rewrite the second.
  s_c1 = s_c2 = true;
  SetCX(width);
  SetCY(height);
  s_c1 = s_c2 = false;
  // With both flags up the edit handlers returned at once, so the model is filled here.
  FModel.CX = width;
  FModel.CY = height;
  PaintBox1->update();
}

int TSetCanvasSizeForm::CX() const { return ToInteger(Edit1->text()); }
int TSetCanvasSizeForm::CY() const { return ToInteger(Edit2->text()); }
void TSetCanvasSizeForm::SetCX(int v) { Edit1->setText(QString::number(v)); }
void TSetCanvasSizeForm::SetCY(int v) { Edit2->setText(QString::number(v)); }

// Returns if Edit2Change() is writing this edit, as recomputing would overwrite what the user
// types. The flag is lowered on an exception too; left up, it would keep Edit2Change() from
// answering.
void TSetCanvasSizeForm::Edit1Change() {
  if (s_c2) return;
  s_c1 = true;
  try {
    FModel.CX = CX();
    if (CheckBox1->isChecked() && FModel.X > 0) {
      FModel.CY = FModel.HeightForWidth(FModel.CX);
      SetCY(FModel.CY);
    }
  } catch (...) {
    s_c1 = false;
    throw;
  }
  s_c1 = false;
  PaintBox1->update();
}

void TSetCanvasSizeForm::Edit2Change() {
  if (s_c1) return;
  s_c2 = true;
  try {
    FModel.CY = CY();
    if (CheckBox1->isChecked() && FModel.Y > 0) {
      FModel.CX = FModel.WidthForHeight(FModel.CY);
      SetCX(FModel.CX);
    }
  } catch (...) {
    s_c2 = false;
    throw;
  }
  s_c2 = false;
  PaintBox1->update();
}

void TSetCanvasSizeForm::cbSizeChange(int index) {
  if (index < 0 || CanvasShapes()[std::size_t(index)].Ratio == 0) return;
  FModel.ChooseShape(index);
  // Must come before the edits are written: with the box still checked, Edit1Change() would work
  // out a height from X and Y and the chosen shape would be lost.
  CheckBox1->setChecked(false);
  const int cx = FModel.CX, cy = FModel.CY;
  SetCX(cx);
  SetCY(cy);
  PaintBox1->update();
}

void TSetCanvasSizeForm::SpeedButtonClick(int anchor) {
  FModel.Anchor = anchor;
  SpeedButtons[std::size_t(anchor - 1)]->setChecked(true);
  PaintBox1->update();
}

void TSetCanvasSizeForm::PaintBox1Paint(QPainter& painter) {
  painter.fillRect(QRect(0, 0, 300, 300), palette().color(QPalette::Window));
  const TCanvasSizeModel::TPreview p = FModel.Preview(bmp.Width(), bmp.Height());
  const auto q = [](const gr::TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); };
  if (!bmp.Empty()) painter.drawImage(q(p.Picture), ToQImage(bmp));
  painter.setPen(Qt::red);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel past the rectangle's size, so it is drawn one smaller to
  // stay inside the canvas.
  painter.drawRect(q(p.Canvas).adjusted(0, 0, -1, -1));
}

// Reads the edits again and closes only if CheckSides() agrees; otherwise the dialog stays open
// and the model keeps its values.
void TSetCanvasSizeForm::accept() {
  Guarded([this] {
    const int w = CX(), h = CY();
    if (!CheckSides(w, h)) return;
    FModel.CX = w;
    FModel.CY = h;
    QDialog::accept();
  });
}

}  // namespace dialogs
