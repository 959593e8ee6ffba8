/*
 * Asks for a new width and height and keeps both in the proportions of the current size. A change
 * in one edit computes the other from the stored size, and two flags mark which edit the code
 * itself is writing, so that the answering signal does not compute back. SetCurrentSize has to
 * come first, because the edits stay independent while the stored size is 0.
 */
#include "dialogs/frmSetImageSize.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/DialogSupport.h"
#include "gr/Layers.h"

namespace dialogs {

// Multiplies before dividing, in double: on a 640 by 480 canvas a width of 100 gives 75. X must
// not be 0 here; Edit1Change returns early in that case.
int TImageSizeModel::HeightForWidth(int cx) const { return gr::RoundHalfEven(double(cx) * Y / X); }
int TImageSizeModel::WidthForHeight(int cy) const { return gr::RoundHalfEven(double(cy) * X / Y); }

TSetImageSizeForm::TSetImageSizeForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SetImageSizeForm"));
  setWindowTitle(QStringLiteral("Mugwright"));
  setModal(true);
  resize(244, 152);

  auto* group = new QGroupBox(QStringLiteral(" Image Size "), this);
  auto* grid = new QGridLayout(group);
  Edit1 = new QLineEdit(group);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setAlignment(Qt::AlignRight);
  Edit2 = new QLineEdit(group);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setAlignment(Qt::AlignRight);
  CheckBox1 = new QCheckBox(QStringLiteral("Constrain Proportions"), group);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  // Checked and disabled: the box states the rule, and the user cannot turn it off.
  CheckBox1->setChecked(true);
  CheckBox1->setEnabled(false);
  grid->addWidget(new QLabel(QStringLiteral("Image Width:"), group), 0, 0);
  grid->addWidget(Edit1, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("px"), group), 0, 2);
  grid->addWidget(new QLabel(QStringLiteral("Image Height:"), group), 1, 0);
  grid->addWidget(Edit2, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("px"), group), 1, 2);
  grid->addWidget(CheckBox1, 2, 0, 1, 3);

  const TAcceptRejectButtons buttons = AcceptRejectRow(*this, QStringLiteral("OK"), QStringLiteral("Button1"),
                                                       QStringLiteral("Button2"));
  Button1 = buttons.Ok;
  Button2 = buttons.Cancel;
  auto* column = new QVBoxLayout(this);
  column->addWidget(group);
  column->addLayout(buttons.Row);

  connect(Edit1, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit1Change(); }); });
  connect(Edit2, &QLineEdit::textChanged, this, [this] { Guarded([this] { Edit2Change(); }); });
}

void TSetImageSizeForm::SetCurrentSize(int width, int height) {
  FModel.X = width;
  FModel.Y = height;
  // With both flags up neither handler answers, so the given pair appears exactly as it came.
  s_c1 = s_c2 = true;
  SetCX(width);
  SetCY(height);
  s_c1 = s_c2 = false;
}

int TSetImageSizeForm::CX() const { return ToInteger(Edit1->text()); }
int TSetImageSizeForm::CY() const { return ToInteger(Edit2->text()); }
void TSetImageSizeForm::SetCX(int v) { Edit1->setText(QString::number(v)); }
void TSetImageSizeForm::SetCY(int v) { Edit2->setText(QString::number(v)); }

void TSetImageSizeForm::Edit1Change() {
  // Without the s_c2 test the rounded result would come back: on a 1000 by 10 canvas, typing width
  // 149 gives height 1, which would turn the width into 100.
  if (s_c2 || FModel.X <= 0) return;
  s_c1 = true;
  try {
    SetCY(FModel.HeightForWidth(CX()));
  } catch (...) {
    // Lowered before rethrowing, or Edit2Change would ignore all later typing.
    s_c1 = false;
    throw;
  }
  s_c1 = false;
}

void TSetImageSizeForm::Edit2Change() {
  if (s_c1 || FModel.Y <= 0) return;
  s_c2 = true;
  try {
    SetCX(FModel.WidthForHeight(CY()));
  } catch (...) {
    s_c2 = false;
    throw;
  }
  s_c2 = false;
}

void TSetImageSizeForm::accept() {
  Guarded([this] {
    // CX and CY throw on unreadable text before QDialog::accept is reached, so the dialog stays
    // open.
    if (CheckSides(CX(), CY())) QDialog::accept();
  });
}

}  // namespace dialogs
