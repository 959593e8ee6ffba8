/*
 * Asks for the size and background colour of a new image and hands them out through the
 * INewImageDialog methods. The two edits are the only source of the size: picking a standard size
 * merely fills them in, and CanvasWidth and CanvasHeight parse their text each time they are
 * called. FSwatch holds the custom colour, which BGColor uses only when the transparent button is
 * off. accept checks the range before the dialog may close, so callers should read the values
 * after Execute has returned true.
 */
#include "dialogs/dlgNewProject.h"

#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/Commons.h"

namespace dialogs {

using app::ShowWarning;

// The combo box is filled in this order and cbxStandardSizeChange uses its index straight into the
// table, so the order here is also the meaning of each index. The count of six is repeated in the
// return type, the header and that method's range check.
const TStandardSize (&StandardSizes())[6] {
  static const TStandardSize sizes[6] = {
      {"Letter  8.5\" \u00D7 11\",  Portrait (5\u00D77)", 1500, 2100},
      {"Letter  8.5\" \u00D7 11\",  Landscape (5\u00D77)", 2100, 1500},
      {"8R  8\" \u00D7 10\",  Portrait (4\u00D75)", 1600, 2000},
      {"8R  8\" \u00D7 10\",  Landscape (4\u00D75)", 2000, 1600},
      {"4R  4\" \u00D7 6\",  Portrait", 1080, 1620},
      {"4R  4\" \u00D7 6\",  Landscape", 1620, 1080},
  };
  return sizes;
}

namespace {

// Surrounding spaces are allowed, but empty text throws like any other text that is no integer.
// The message quotes the text as typed, before trimming.
int ToInteger(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return value;
}

}  // namespace

TNewProjectDialog::TNewProjectDialog(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setObjectName(QStringLiteral("NewProjectDialog"));
  setWindowTitle(QStringLiteral("Create New Image"));
  setModal(true);

  auto* sizeGroup = new QGroupBox(QStringLiteral(" Canvas Size "), this);
  auto* sizeGrid = new QGridLayout(sizeGroup);
  cbxStandardSize = new QComboBox(sizeGroup);
  cbxStandardSize->setObjectName(QStringLiteral("cbxStandardSize"));
  for (const TStandardSize& s : StandardSizes()) cbxStandardSize->addItem(QString::fromUtf8(s.Caption));
  // Nothing is selected at first, so both edits stay empty until the user picks a size or types
  // one.
  cbxStandardSize->setCurrentIndex(-1);
  auto* standardLabel = new QLabel(QStringLiteral("Standar&d Size:"), sizeGroup);
  standardLabel->setBuddy(cbxStandardSize);
  edtWidth = new QLineEdit(sizeGroup);
  edtWidth->setObjectName(QStringLiteral("edtWidth"));
  edtHeight = new QLineEdit(sizeGroup);
  edtHeight->setObjectName(QStringLiteral("edtHeight"));
  for (QLineEdit* e : {edtWidth, edtHeight}) e->setAlignment(Qt::AlignRight);
  auto* customLabel = new QLabel(QStringLiteral("Custom &Size:"), sizeGroup);
  customLabel->setBuddy(edtWidth);
  auto* custom = new QHBoxLayout;
  custom->addWidget(edtWidth);
  custom->addWidget(new QLabel(QStringLiteral("x"), sizeGroup));
  custom->addWidget(edtHeight);
  custom->addWidget(new QLabel(QStringLiteral("px"), sizeGroup));
  sizeGrid->addWidget(standardLabel, 0, 0);
  sizeGrid->addWidget(cbxStandardSize, 0, 1);
  sizeGrid->addWidget(customLabel, 1, 0);
  sizeGrid->addLayout(custom, 1, 1);

  auto* colorGroup = new QGroupBox(QStringLiteral(" Background Color "), this);
  auto* colorRow = new QGridLayout(colorGroup);
  rbTransparent = new QRadioButton(QStringLiteral("&Transparent"), colorGroup);
  rbTransparent->setObjectName(QStringLiteral("rbTransparent"));
  rbTransparent->setChecked(true);
  rbColor = new QRadioButton(QStringLiteral("&Custom:"), colorGroup);
  rbColor->setObjectName(QStringLiteral("rbColor"));
  shpColor = new QFrame(colorGroup);
  shpColor->setObjectName(QStringLiteral("shpColor"));
  shpColor->setFrameShape(QFrame::Box);
  shpColor->setFixedSize(40, 22);
  auto* swatchLayout = new QHBoxLayout(shpColor);
  swatchLayout->setContentsMargins(2, 2, 2, 2);
  pnlColor = new QFrame(shpColor);
  pnlColor->setObjectName(QStringLiteral("pnlColor"));
  pnlColor->setAutoFillBackground(true);
  // A QFrame has no double-click signal, so eventFilter watches for the event instead.
  pnlColor->installEventFilter(this);
  swatchLayout->addWidget(pnlColor);
  btnColor = new QPushButton(QStringLiteral("Select..."), colorGroup);
  btnColor->setObjectName(QStringLiteral("btnColor"));
  colorRow->addWidget(rbTransparent, 0, 0, 1, 3);
  colorRow->addWidget(rbColor, 1, 0);
  colorRow->addWidget(shpColor, 1, 1);
  colorRow->addWidget(btnColor, 1, 2);

  btnOK = new QPushButton(QStringLiteral("OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* column = new QVBoxLayout(this);
  column->addWidget(sizeGroup);
  column->addWidget(colorGroup);
  column->addLayout(buttons);

  // Paints the swatch in its starting colour; it must come after pnlColor is made, since SetSwatch
  // works on that widget's palette.
  SetSwatch(FSwatch);
  ChooseColor = [this](const QColor& initial) -> std::optional<QColor> {
    QColor c = QColorDialog::getColor(initial, this);
    // QColorDialog reports Cancel by returning an invalid colour, which becomes an empty result
    // here.
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  // The activated signal comes from the user's choice only, and also when the same entry is picked
  // again, which puts its size back after the edits were changed by hand.
  connect(cbxStandardSize, &QComboBox::activated, this, &TNewProjectDialog::cbxStandardSizeChange);
  connect(btnColor, &QPushButton::clicked, this, &TNewProjectDialog::btnColorClick);
  // accept is virtual, so this runs the range check of this class and not QDialog's version
  // directly.
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TNewProjectDialog::CanvasWidth() const { return ToInteger(edtWidth->text()); }

int TNewProjectDialog::CanvasHeight() const { return ToInteger(edtHeight->text()); }

gr::TColor32 TNewProjectDialog::BGColor() const {
  if (rbTransparent->isChecked()) return 0x00FFFFFFu;
  // Each part is widened to TColor32 before the shift. Red 255, green 128 and blue 0 give
  // 0xFFFF8000, with the top byte always full.
  return 0xFF000000u | (gr::TColor32(FSwatch.red()) << 16) | (gr::TColor32(FSwatch.green()) << 8) |
         gr::TColor32(FSwatch.blue());
}

void TNewProjectDialog::accept() {
  for (QLineEdit* e : {edtWidth, edtHeight}) {
    bool ok = false;
    const int v = e->text().trimmed().toInt(&ok);
    // The width is looked at first, and the first number out of range gets the focus and ends the
    // check, so one warning appears at a time.
    if (ok && (v < 1 || v > kMaxNewImageSide)) {
      ShowWarning(QStringLiteral("Width and height must be from 1 to %1 pixels.").arg(kMaxNewImageSide));
      e->setFocus();
      return;
    }
  }
  QDialog::accept();
}

void TNewProjectDialog::cbxStandardSizeChange(int index) {
  if (index < 0 || index >= 6) return;
  edtWidth->setText(QString::number(StandardSizes()[index].Width));
  edtHeight->setText(QString::number(StandardSizes()[index].Height));
}

void TNewProjectDialog::btnColorClick() {
  const std::optional<QColor> chosen = ChooseColor(FSwatch);
  // Cancelling the chooser leaves both the radio buttons and the swatch as they were; a chosen
  // colour also switches the background to custom.
  if (!chosen) return;
  rbColor->setChecked(true);
  SetSwatch(*chosen);
}

bool TNewProjectDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlColor && event->type() == QEvent::MouseButtonDblClick) {
    btnColorClick();
    // Returning true ends the handling of the double-click; all other events go on to the base
    // class.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TNewProjectDialog::SetSwatch(const QColor& c) {
  FSwatch = c;
  QPalette p = pnlColor->palette();
  // The Window role is the one used to fill the panel, because its automatic background is
  // switched on in the constructor.
  p.setColor(QPalette::Window, c);
  pnlColor->setPalette(p);
}

}  // namespace dialogs
