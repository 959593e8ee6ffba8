/*
 * Shows the brush settings as rows of a slider, a number field and an up-down, and writes changes
 * to the controller. A change in one control goes through its handler and the property's setter to
 * WriteRow, which brings the row's three controls in step and then stores the value. Changing
 * those controls raises their signals again, and _Mutex stops that echo. The file also holds the
 * up-down, which only steps a number and leaves its display to the OnClick callback.
 */
#include "features/ftBrush.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Commons.h"

namespace features {

using app::TFeature;

// The starting position is taken as given, not clamped, so the caller must pass one within min and
// max. Auto-repeat makes a held arrow click, and so step, again and again.
TUpDown::TUpDown(int min, int max, int position, int increment, QWidget* parent)
    : QWidget(parent), min_(min), max_(max), position_(position), increment_(increment) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (bool up : {true, false}) {
    auto* b = new QToolButton(this);
    b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(17, 11);
    b->setAutoRepeat(true);
    column->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, up] { Click(up); });
  }
}

// Clamps silently and does not call OnClick, so code can set the position without setting off a
// handler.
void TUpDown::SetPosition(int p) { position_ = std::clamp(p, min_, max_); }

// The position changes first because the callbacks read Position(). With a step of 5 and a minimum
// of 1, a click down from 3 gives 1 and the next click up gives 6. OnClick is called even when a
// limit leaves the position unchanged.
void TUpDown::Click(bool up) {
  SetPosition(position_ + (up ? increment_ : -increment_));
  if (OnClick) OnClick();
}

const std::vector<int>& TBrushControl::BrushTools() {
  static const std::vector<int> tools = {176, 177, 178, 186};
  return tools;
}

TBrushControl::TBrushControl(QWidget* owner) : TFeature(owner) {
  setObjectName("TBrushControl");
  setProperty("helpKeyword", QStringLiteral("Brush Panel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* group = new QGroupBox(QStringLiteral(" Brush Parameters "), this);
  auto* grid = new QGridLayout(group);
  layout->addWidget(group);
  layout->addStretch(1);

  // Builds a row with its starting values. The signals are connected only after the rows exist, so
  // setting these values writes nothing to the controller.
  auto makeRow = [&](int r, const QString& prefix, const QString& label, int min, int max, int at) {
    auto* caption = new QLabel(label, group);
    auto* bar = new QSlider(Qt::Horizontal, group);
    bar->setObjectName(prefix + "Bar");
    bar->setRange(min, max);
    bar->setValue(at);
    auto* edit = new QLineEdit(QString::number(at), group);
    edit->setObjectName(prefix + "Edit");
    edit->setFixedWidth(40);
    auto* upDown = new TUpDown(min, max, at, 5, group);
    upDown->setObjectName(prefix + "UpDown");
    grid->addWidget(caption, r, 0);
    grid->addWidget(bar, r, 1);
    grid->addWidget(edit, r, 2);
    grid->addWidget(upDown, r, 3);
    return TRow{caption, bar, edit, upDown};
  };
  size_ = makeRow(0, "Size", "Radius:", 1, 500, 12);
  fill_ = makeRow(1, "Fill", "Opacity:", 0, 100, 100);
  edge_ = makeRow(2, "Edge", "Edging:", 0, 100, 0);
  SizeBar_ = size_.bar;
  SizeEdit_ = size_.edit;
  SizeUpDown_ = size_.upDown;
  // The window keeps using its stored opacity and edging; their rows are not shown.
  for (const TRow* row : {&fill_, &edge_})
    for (QWidget* w : {row->label, static_cast<QWidget*>(row->bar), static_cast<QWidget*>(row->edit),
                       static_cast<QWidget*>(row->upDown)})
      w->hide();

  connect(size_.bar, &QSlider::valueChanged, this, [this] { SizeBarChange(); });
  connect(size_.edit, &QLineEdit::textChanged, this, [this] { SizeEditChange(); });
  size_.upDown->OnClick = [this] { SizeUpDownClick(); };
  // The hidden rows are wired like the radius row, so setting opacity or edging from code keeps
  // their controls in step too.
  connect(fill_.bar, &QSlider::valueChanged, this, [this] { FillBarChange(); });
  connect(fill_.edit, &QLineEdit::textChanged, this, [this] { FillEditChange(); });
  fill_.upDown->OnClick = [this] { FillUpDownClick(); };
  connect(edge_.bar, &QSlider::valueChanged, this, [this] { EdgeBarChange(); });
  connect(edge_.edit, &QLineEdit::textChanged, this, [this] { EdgeEditChange(); });
  edge_.upDown->OnClick = [this] { EdgeUpDownClick(); };
}

// Gives nullptr without a controller or when the controller does not implement IBrushSettings;
// WriteRow then updates the controls but stores nothing.
IBrushSettings* TBrushControl::Settings() const { return dynamic_cast<IBrushSettings*>(Controller()); }

// Does nothing unless one of the brush tools is active. Typing 40 as the radius sets the slider to
// 40; its valueChanged leads back here, finds _Mutex set and returns, and then the up-down and the
// settings get 40 once.
void TBrushControl::WriteRow(const TRow& row, int v, const std::function<void(IBrushSettings&, int)>& store) {
  if (_Mutex || !Controller() || !Controller()->IsActiveTool(BrushTools())) return;
  _Mutex = true;
  // Clears the flag even when store throws; otherwise the panel would ignore later changes.
  struct Release {
    bool& flag;
    ~Release() { flag = false; }
  } release{_Mutex};
  const int limited = std::clamp(v, 0, 1000);
  row.bar->setValue(limited);
  row.edit->setText(QString::number(limited));
  row.upDown->SetPosition(limited);
  if (IBrushSettings* s = Settings()) store(*s, v);
}

// Runs at each change of the text, so an empty field is passed over to let the user clear it
// before typing a new number. Text such as "12a" or a number too large for int shows the error and
// writes nothing.
void TBrushControl::EditChanged(const TRow& row, const std::function<void(int)>& write) {
  if (_Mutex) return;
  const QString text = row.edit->text();
  if (text.isEmpty()) return;
  bool ok = false;
  const int v = text.toInt(&ok, 10);
  if (!ok) {
    app::ShowError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return;
  }
  write(v);
}

// The slider serves as the row's value when it is read back, so the result stays within the
// slider's range.
int TBrushControl::BrushSize() const { return size_.bar->value(); }
void TBrushControl::SetBrushSize(int v) {
  WriteRow(size_, v, [](IBrushSettings& s, int x) { s.SetBrushSize(x); });
}
int TBrushControl::BrushOpacity() const { return fill_.bar->value(); }
void TBrushControl::SetBrushOpacity(int v) {
  WriteRow(fill_, v, [](IBrushSettings& s, int x) { s.SetBrushOpacity(x); });
}
int TBrushControl::BrushEdging() const { return edge_.bar->value(); }
void TBrushControl::SetBrushEdging(int v) {
  WriteRow(edge_, v, [](IBrushSettings& s, int x) { s.SetBrushEdging(x); });
}

void TBrushControl::SizeBarChange() { SetBrushSize(size_.bar->value()); }
void TBrushControl::SizeEditChange() { EditChanged(size_, [this](int v) { SetBrushSize(v); }); }
// The up-down has already stepped when this runs, so its position is the new value to write.
void TBrushControl::SizeUpDownClick() { SetBrushSize(size_.upDown->Position()); }
void TBrushControl::FillBarChange() { SetBrushOpacity(fill_.bar->value()); }
void TBrushControl::FillEditChange() { EditChanged(fill_, [this](int v) { SetBrushOpacity(v); }); }
void TBrushControl::FillUpDownClick() { SetBrushOpacity(fill_.upDown->Position()); }
void TBrushControl::EdgeBarChange() { SetBrushEdging(edge_.bar->value()); }
void TBrushControl::EdgeEditChange() { EditChanged(edge_, [this](int v) { SetBrushEdging(v); }); }
void TBrushControl::EdgeUpDownClick() { SetBrushEdging(edge_.upDown->Position()); }

}  // namespace features
