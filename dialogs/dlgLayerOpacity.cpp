/*
 * Lets the user set one layer's opacity by slider, edit or arrows while the layer changes along
 * with them. Every control's handler ends in SetLayerOpacity, which brings the other controls into
 * line and writes the value through the model. A flag stops the signals this sets off from coming
 * back in. ShowLayerOpacityDialog sets the starting value, remembers it, runs the dialog and then
 * has the model keep the result or put the old one back.
 */
#include "dialogs/dlgLayerOpacity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/DialogSupport.h"
#include "layers/VantorGlobals.h"

namespace dialogs {

void TLayerOpacityModel::Remember() { FRemembered = FLayer->Opacity(); }

int TLayerOpacityModel::Apply(int v) {
  const int c = std::clamp(v, 0, 100);
  FLayer->SetOpacity(c);
  return c;
}

// The value is written without limiting; the caller passes the slider's value, which its range
// already holds within 0 … 100.
void TLayerOpacityModel::Finish(bool ok, int value) { FLayer->SetOpacity(ok ? value : FRemembered); }

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  up_ = new QToolButton(this);
  up_->setArrowType(Qt::UpArrow);
  down_ = new QToolButton(this);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {up_, down_}) {
    b->setFixedSize(16, 11);
    b->setAutoRepeat(true);
    column->addWidget(b);
  }
  connect(up_, &QToolButton::clicked, this, [this] { Step(1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

// No signal is sent from here, so SetLayerOpacity can move the arrows without setting off a click.
void TUpDown::SetPosition(int v) { FPosition = std::clamp(v, 0, 100); }

void TUpDown::Step(int direction) {
  // The step is limited at the ends: 98 and one press up gives 103, stored as 100, and the next
  // press down gives 95.
  SetPosition(FPosition + 5 * direction);
  emit Clicked();
}

TLayerOpacityDialog::TLayerOpacityDialog(layers::TLayer* layer, QWidget* parent)
    : QDialog(parent, Qt::Tool), FModel(layer) {
  setObjectName(QStringLiteral("LayerOpacityDialog"));
  setWindowTitle(QStringLiteral("Set Opacity"));
  setModal(true);
  SizeLabel = new QLabel(QStringLiteral("Layer opacity level:"), this);
  SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
  AlphaBar = new QSlider(Qt::Horizontal, this);
  AlphaBar->setObjectName(QStringLiteral("AlphaBar"));
  AlphaBar->setRange(0, 100);
  AlphaBar->setValue(100);
  AlphaBar->setMinimumWidth(200);
  AlphaEdit = new QLineEdit(QStringLiteral("100"), this);
  AlphaEdit->setObjectName(QStringLiteral("AlphaEdit"));
  AlphaEdit->setMaximumWidth(48);
  AlphaEdit->setAlignment(Qt::AlignRight);
  AlphaUpDown = new TUpDown(this);
  AlphaUpDown->setObjectName(QStringLiteral("AlphaUpDown"));
  const TAcceptRejectButtons buttons = AcceptRejectRow(*this, QStringLiteral("OK"), QStringLiteral("Button1"),
                                                       QStringLiteral("Button2"));
  Button1 = buttons.Ok;
  Button2 = buttons.Cancel;

  auto* row = new QHBoxLayout();
  row->addWidget(AlphaBar, 1);
  row->addWidget(AlphaEdit);
  row->setSpacing(0);
  row->addWidget(AlphaUpDown);
  auto* column = new QVBoxLayout(this);
  column->addWidget(SizeLabel);
  column->addLayout(row);
  column->addLayout(buttons.Row);

  // The signals are connected after the controls have their first values, so building the dialog
  // does not touch the layer.
  connect(AlphaBar, &QSlider::valueChanged, this, [this] { AlphaBarChange(); });
  // The conversion error for text that is no integer is raised inside this slot, and an exception
  // must not pass out through Qt's signal delivery.
  connect(AlphaEdit, &QLineEdit::textChanged, this, [this] { Guarded([this] { AlphaEditChange(); }); });
  connect(AlphaUpDown, &TUpDown::Clicked, this, [this] { AlphaUpDownClick(); });
}

int TLayerOpacityDialog::LayerOpacity() const { return AlphaBar->value(); }

void TLayerOpacityDialog::SetLayerOpacity(int v) {
  // setValue and setText below send change signals that lead back here; the flag makes those
  // nested calls return at once.
  if (_Mutex) return;
  _Mutex = true;
  try {
    const int c = std::clamp(v, 0, 100);
    AlphaBar->setValue(c);
    // The edit is rewritten with the limited value, so typing "150" turns into "100".
    AlphaEdit->setText(QString::number(c));
    AlphaUpDown->SetPosition(c);
    FModel.Apply(c);
  } catch (...) {
    // Without this reset an exception would leave the flag set and every later change would be
    // ignored.
    _Mutex = false;
    throw;
  }
  _Mutex = false;
}

void TLayerOpacityDialog::AlphaBarChange() { SetLayerOpacity(AlphaBar->value()); }

void TLayerOpacityDialog::AlphaEditChange() {
  if (_Mutex || AlphaEdit->text().isEmpty()) return;
  SetLayerOpacity(ToInteger(AlphaEdit->text()));
}

void TLayerOpacityDialog::AlphaUpDownClick() {
  // The arrows write their position into the edit they are bound to, as well.
  const int position = AlphaUpDown->Position();
  AlphaEdit->setText(QString::number(position));
  // setText already applies the position when the text differs; this call covers the case where
  // the text is the same and no signal comes.
  SetLayerOpacity(position);
}

bool ShowLayerOpacityDialog(QWidget* owner, layers::TLayer* layer) {
  if (!layer) return false;
  TLayerOpacityDialog dialog(layer, owner);
  dialog.SetLayerOpacity(layer->Opacity());
  // Remember reads the layer after the controls are set and before the user can change anything,
  // so it holds the value that Cancel restores.
  dialog.Model().Remember();
  const bool ok = ShowModal(dialog);
  dialog.Model().Finish(ok, dialog.LayerOpacity());
  return ok;
}

}  // namespace dialogs
