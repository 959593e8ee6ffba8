/*
 * Builds a window from a parameter dialog's description and reads the user's choices back out of
 * it. Row i of FRows belongs to control i of FDialog, and each row has either a spin box or a
 * colour button. Numbers live in the spin boxes and colours in the rows' Chosen fields; FDialog
 * keeps the starting values, and Values lays the current ones over a copy of it.
 */
#include "filters/frmFilterParameters.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace filters {

namespace {

QString Text(const std::string& s) { return QString::fromLocal8Bit(s.data(), qsizetype(s.size())); }

}  // namespace

// The result is QDialog::Accepted after OK and QDialog::Rejected after Cancel.
std::function<int(TFilterParametersForm&)> TFilterParametersForm::Exec = [](TFilterParametersForm& form) {
  return form.exec();
};

TFilterParametersForm::TFilterParametersForm(const TParameterDialog& dialog, QWidget* parent)
    : QDialog(parent), FDialog(dialog) {
  setObjectName(QStringLiteral("FilterParametersForm"));
  setWindowTitle(Text(dialog.Title));
  auto* grid = new QGridLayout;
  grid->setColumnStretch(1, 1);
  // Sized before the loop because ShowColor looks its row up by index while the rows are still
  // being built.
  FRows.resize(dialog.Controls.size());
  for (std::size_t n = 0; n < dialog.Controls.size(); ++n) {
    const TParameterControl& c = dialog.Controls[n];
    const int i = int(n);
    auto* label = new QLabel(Text(c.Label), this);
    grid->addWidget(label, i, 0);
    if (c.Kind == kControlColor) {
      auto* button = new QPushButton(this);
      button->setObjectName(QStringLiteral("btnColor%1").arg(i));
      button->setAccessibleName(label->text());
      FRows[n].Color = button;
      FRows[n].Chosen = QColor::fromRgb(QRgb(c.Value));
      ShowColor(i);
      label->setBuddy(button);
      grid->addWidget(button, i, 1, 1, 2, Qt::AlignLeft);
      connect(button, &QPushButton::clicked, this, [this, i] { PickColor(i); });
      continue;
    }
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName(QStringLiteral("sldValue%1").arg(i));
    // The range has to come before the value: a new slider ends at 99 and would cut a value of 200
    // down to that.
    slider->setRange(c.Min, c.Max);
    slider->setMinimumWidth(220);
    auto* spin = new QSpinBox(this);
    spin->setObjectName(QStringLiteral("spnValue%1").arg(i));
    spin->setRange(c.Min, c.Max);
    spin->setAccessibleName(label->text());
    slider->setValue(c.Value);
    spin->setValue(c.Value);
    // Each control drives the other. The circle ends because setValue emits no signal when the
    // value is unchanged.
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    FRows[n].Spin = spin;
    label->setBuddy(spin);
    grid->addWidget(slider, i, 1);
    grid->addWidget(spin, i, 2);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(8);
  layout->addWidget(buttons);
  // Taken once the layout is complete, since the size hint depends on every row. The width stays
  // adjustable.
  setFixedHeight(sizeHint().height());
}

TParameterDialog TFilterParametersForm::Values() const {
  TParameterDialog d = FDialog;
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    TParameterControl& c = d.Controls[i];
    if (FRows[i].Spin) c.Value = FRows[i].Spin->value();
    // rgb() carries the alpha in its top byte, so 0xFFFF8000 becomes 0xFF8000. Unmasked, an opaque
    // colour would turn into a negative number.
    if (FRows[i].Color) c.Value = std::int32_t(FRows[i].Chosen.rgb() & 0xFFFFFF);
  }
  return d;
}

QSpinBox* TFilterParametersForm::SpinBox(int i) const {
  return i >= 0 && std::size_t(i) < FRows.size() ? FRows[std::size_t(i)].Spin : nullptr;
}

QPushButton* TFilterParametersForm::ColorButton(int i) const {
  return i >= 0 && std::size_t(i) < FRows.size() ? FRows[std::size_t(i)].Color : nullptr;
}

void TFilterParametersForm::PickColor(int i) {
  TRow& row = FRows[std::size_t(i)];
  const QColor chosen = QColorDialog::getColor(row.Chosen, this, Text(FDialog.Controls[std::size_t(i)].Label));
  // Cancelling the colour dialog returns an invalid colour, and the row keeps its old one.
  if (!chosen.isValid()) return;
  row.Chosen = chosen;
  ShowColor(i);
}

// Only for colour rows, with Color and Chosen already set; the button pointer is used unchecked.
void TFilterParametersForm::ShowColor(int i) {
  TRow& row = FRows[std::size_t(i)];
  QPixmap swatch(48, 16);
  swatch.fill(row.Chosen);
  row.Color->setIcon(QIcon(swatch));
  // Set to the swatch's own size, as the style's default icon size could shrink it.
  row.Color->setIconSize(swatch.size());
  row.Color->setToolTip(row.Chosen.name(QColor::HexRgb));
}

}  // namespace filters
