/*
 * Builds the text tool's controls and keeps them and the active text layer in step in both
 * directions. A change of a control goes through Changed to UpdateText, which reads the controls
 * into FFont and sets that font on the layer. A layer change arrives in Notify and goes through
 * ShowFont into the controls. FLocked joins the two paths: while it is set, signals caused by the
 * panel's own writes end in UpdateText without effect, so code that writes to a connected control
 * must hold a TLock.
 */
#include "features/ftText.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/Commons.h"
#include "app/panels/VantorFeature.h"

using layers::TFontSpec;
using layers::TTextLayer;

namespace features {

namespace {

// The font that ships with the program: listed even where fontconfig does not know it.
const QString kAlwaysListed = QString::fromStdString(TFontSpec{}.Name);

// Keeps a flag set for a scope and gives back what it was, also when an error leaves it
// (setting the active layer comes back to the panel while it writes).
class TLock {
 public:
  // Remembering the old value lets locks nest: when UpdateText holds the flag and ShowFont locks
  // again on the way, the inner lock puts back true and the outer one stays in force.
  explicit TLock(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~TLock() { flag_ = was_; }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  bool& flag_;
  bool was_;
};

// Spaces around the number are accepted, so " 24 " gives 24, while "12.5" or an empty text throws.
// UpdateFont lets the error pass and Changed shows it.
int ParseInteger(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok);
  if (!ok) throw std::invalid_argument("'" + text.toStdString() + "' is not a valid integer value");
  return v;
}

}  // namespace

TColorSwatch::TColorSwatch(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Box);
  // The Window colour that SetColor puts in the palette is painted only with the automatic
  // background fill on.
  setAutoFillBackground(true);
  SetColor(Qt::black);
}

void TColorSwatch::SetColor(const QColor& c) {
  color_ = c;
  QPalette p = palette();
  p.setColor(QPalette::Window, c);
  setPalette(p);
}

void TColorSwatch::mouseDoubleClickEvent(QMouseEvent*) {
  if (OnDoubleClick) OnDoubleClick();
}

TTextTool::TTextTool(QWidget* owner) : TFeature(owner) {
  setObjectName("TTextTool");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* fontGroup = new QGroupBox(QStringLiteral(" Font "), this);
  fontGroup->setObjectName("GroupBox3");
  auto* fontRow = new QVBoxLayout(fontGroup);
  cbxFontName = new QComboBox(fontGroup);
  cbxFontName->setObjectName("cbxFontName");
  cbxFontName->setEditable(false);
  cbxFontName->setMaxVisibleItems(24);
  cbxFontSize = new QComboBox(fontGroup);
  cbxFontSize->setObjectName("cbxFontSize");
  cbxFontSize->setEditable(true);
  cbxFontSize->setInsertPolicy(QComboBox::NoInsert);
  cbxFontSize->setMaxVisibleItems(16);
  cbxFontSize->addItems({"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"});
  // Counted from 0, index 10 is the entry "24".
  cbxFontSize->setCurrentIndex(10);
  fontRow->addWidget(cbxFontName);
  fontRow->addWidget(cbxFontSize);
  layout->addWidget(fontGroup);

  auto* styleGroup = new QGroupBox(QStringLiteral(" Style "), this);
  styleGroup->setObjectName("GroupBox1");
  auto* styleGrid = new QGridLayout(styleGroup);
  auto check = [&](QCheckBox*& box, const char* name, const char* caption, int r, int c) {
    box = new QCheckBox(QString::fromLatin1(caption), styleGroup);
    box->setObjectName(QString::fromLatin1(name));
    styleGrid->addWidget(box, r, c);
    connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
  };
  check(chkItalic, "chkItalic", "Italic", 0, 0);
  check(chkBold, "chkBold", "Bold", 0, 1);
  check(chkUnderline, "chkUnderline", "Underline", 1, 0);
  check(chkStrikeout, "chkStrikeout", "Strikeout", 1, 1);
  layout->addWidget(styleGroup);

  auto* colorGroup = new QGroupBox(QStringLiteral(" Color "), this);
  colorGroup->setObjectName("GroupBox4");
  auto* colorRow = new QHBoxLayout(colorGroup);
  auto* label = new QLabel(QStringLiteral("Text Color:"), colorGroup);
  label->setObjectName("Label1");
  Panel1 = new TColorSwatch(colorGroup);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedSize(40, 22);
  Panel1->OnDoubleClick = [this] { Button2Click(); };
  Button2 = new QPushButton(QStringLiteral("Change..."), colorGroup);
  Button2->setObjectName("Button2");
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  colorRow->addWidget(label);
  colorRow->addWidget(Panel1);
  colorRow->addWidget(Button2);
  layout->addWidget(colorGroup);

  auto* newLayer = new QPushButton(QStringLiteral("New Text Layer"), this);
  newLayer->setObjectName("Button1");
  newLayer->setEnabled(false);
  newLayer->hide();
  layout->addStretch(1);

  // Held as a function object, so the dialog can be replaced. A cancelled dialog gives an invalid
  // colour, which becomes the empty optional.
  ChooseColor = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(initial, this);
    if (!c.isValid()) return std::nullopt;
    return c;
  };

  // The lists are filled and preselected before the two connections below, so nothing here runs
  // Changed while the panel is being built.
  FillFontNames();
  SelectFontName(kAlwaysListed);
  connect(cbxFontName, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
  connect(cbxFontSize, &QComboBox::currentTextChanged, this, [this] { Changed(); });
}

void TTextTool::FillFontNames() {
  QStringList names = QFontDatabase::families();
  if (!names.contains(kAlwaysListed)) {
    names.append(kAlwaysListed);
    names.sort(Qt::CaseInsensitive);
  }
  // Clearing and refilling moves the current index and emits its signal, so once the constructor
  // has connected it the caller must hold the lock.
  cbxFontName->clear();
  cbxFontName->addItems(names);
}

// A name that is not listed gives index -1, which leaves the box without a selection.
void TTextTool::SelectFontName(const QString& name) { cbxFontName->setCurrentIndex(cbxFontName->findText(name)); }

void TTextTool::Activate(unsigned) {
  // Taken before the refill, which loses the selection.
  const QString shown = cbxFontName->currentText();
  {
    TLock lock(FLocked);
    FillFontNames();
    SelectFontName(shown);
  }
  // The font of an active text layer replaces the restored choice; with another kind of layer the
  // choice stands.
  Notify(app::msgLayerChanged);
}

void TTextTool::Notify(int message) {
  if (message != app::msgLayerChanged || !Controller()) return;
  // Without an active layer, or with one of another kind, the cast gives null and the controls
  // keep their values.
  if (auto* text = dynamic_cast<TTextLayer*>(Controller()->GetActiveLayer())) ShowFont(text->Font());
}

void TTextTool::ShowFont(const TFontSpec& font) {
  // The setters below can each emit a change; unlocked, the first would write a half-shown font
  // back to the layer.
  TLock lock(FLocked);
  SelectFontName(QString::fromStdString(font.Name));
  cbxFontSize->setCurrentText(QString::number(font.Size));
  chkItalic->setChecked(font.Style & layers::fsItalic);
  chkBold->setChecked(font.Style & layers::fsBold);
  chkUnderline->setChecked(font.Style & layers::fsUnderline);
  chkStrikeout->setChecked(font.Style & layers::fsStrikeOut);
  Panel1->SetColor(QColor(gr::RedComponent(font.Color), gr::GreenComponent(font.Color), gr::BlueComponent(font.Color)));
}

TFontSpec TTextTool::UpdateFont() {
  FFont.Name = cbxFontName->currentText().toStdString();
  FFont.Size = ParseInteger(cbxFontSize->currentText());
  const QColor c = Panel1->Color();
  FFont.Color = gr::Color32(c.red(), c.green(), c.blue());
  FFont.Style = (chkItalic->isChecked() ? layers::fsItalic : 0) | (chkBold->isChecked() ? layers::fsBold : 0) |
                (chkUnderline->isChecked() ? layers::fsUnderline : 0) |
                (chkStrikeout->isChecked() ? layers::fsStrikeOut : 0);
  return FFont;
}

void TTextTool::UpdateText() {
  if (FLocked || !Controller()) return;
  auto* text = dynamic_cast<TTextLayer*>(Controller()->GetActiveLayer());
  if (!text) return;
  TLock lock(FLocked);
  // UpdateFont runs before SetFont is entered, so a size that does not parse leaves the layer's
  // font as it was, and the lock is released as the error passes on to Changed.
  text->SetFont(UpdateFont());
  Controller()->SetActiveLayer(text);
  Controller()->ExecuteCommand(layers::cmdFocusTextEditor, 0);
}

void TTextTool::Changed() {
  try {
    UpdateText();
  } catch (const std::exception& e) {
    app::ShowError(QString::fromUtf8(e.what()));
  }
}

void TTextTool::Button2Click() {
  if (ChooseColor)
    if (const std::optional<QColor> c = ChooseColor(Panel1->Color())) {
      Panel1->SetColor(*c);
      Changed();
    }
  // Runs after a cancelled dialog too, where Changed has not asked for the focus.
  if (Controller()) Controller()->ExecuteCommand(layers::cmdFocusTextEditor, 0);
}

}  // namespace features
