/*
 * Previews a picture on the printer's page and prints it, one job per copy. Layout, resolution and
 * copies live only in the controls, orientation in the printer, and both are read afresh for each
 * preview or job. Handlers for these settings end in Repaint(), which resizes the page widget; its
 * paint event comes back to PaintBox1Paint(). Bmp is the picture that preview and print both draw,
 * so a canvas change shows in both. The printer must exist before the controls are built, and the
 * controls before the options are loaded.
 */
#include "dialogs/frmPrint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/Commons.h"
#include "app/Options.h"
#include "app/window/frmMain.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/frmSetCanvasSize.h"
#include "layers/DocumentResize.h"

namespace dialogs {

namespace {

// Opens the painter on itself, as Qt asks of a paint event, and leaves the drawing to the form,
// which is its ancestor.
class TPageBox : public QWidget {
 public:
  TPageBox(TPrintForm* form, QWidget* parent) : QWidget(parent), form_(form) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    form_->PaintBox1Paint(painter);
  }

 private:
  TPrintForm* form_;
};

// Right and Bottom are exclusive edges, so the differences are the width and height: 10, 20, 110,
// 70 gives a rectangle of 100 by 50 at 10, 20.
QRect ToQRect(const gr::TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

}  // namespace

// Bmp is built from *FImage, so image must not be null and FImage has to stay declared before Bmp
// in the class.
TPrintForm::TPrintForm(std::unique_ptr<gr::TBitmap32> image, QWidget* parent)
    : QDialog(parent), FImage(std::move(image)), Bmp(*FImage) {
  setObjectName(QStringLiteral("PrintForm"));
  setWindowTitle(QStringLiteral("Print"));
  setModal(true);
  resize(797, 573);

  // Without an installed printer, Qt's own PDF printer takes the pages.
  FPdf = QPrinterInfo::availablePrinterNames().isEmpty();
  if (FPdf) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    // With margins of zero the paintable rectangle is the whole sheet, so at 300 dpi PageWidth()
    // and PageHeight() come to about 2480 by 3508 dots for A4 portrait.
    FPrinter->setResolution(300);
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
    FPrinter->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  } else {
    FPrinter = std::make_unique<QPrinter>(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
  }
  AskPdfFileName = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Print to PDF"), QString(), QStringLiteral("PDF (*.pdf)"));
  };
  RunPrinterSetup = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };

  auto* layoutGroup = new QGroupBox(QStringLiteral(" Layout "), this);
  auto* layoutColumn = new QVBoxLayout(layoutGroup);
  cbxLayout = new QComboBox(layoutGroup);
  cbxLayout->setObjectName(QStringLiteral("cbxLayout"));
  cbxLayout->addItems({QStringLiteral("Fit to page"), QStringLiteral("Center"), QStringLiteral("Fit to media")});
  chbPrintFrame = new QCheckBox(QStringLiteral("Print frame around image"), layoutGroup);
  chbPrintFrame->setObjectName(QStringLiteral("chbPrintFrame"));
  chbPrintFrame->setChecked(true);
  layoutColumn->addWidget(cbxLayout);
  layoutColumn->addWidget(chbPrintFrame);

  auto* resolutionGroup = new QGroupBox(QStringLiteral("Resolution"), this);
  auto* resolutionGrid = new QGridLayout(resolutionGroup);
  rbResStantard = new QRadioButton(QStringLiteral("Standard"), resolutionGroup);
  rbResStantard->setObjectName(QStringLiteral("rbResStantard"));
  rbResStantard->setChecked(true);
  rbResCustom = new QRadioButton(QStringLiteral("Custom"), resolutionGroup);
  rbResCustom->setObjectName(QStringLiteral("rbResCustom"));
  cbxResolution = new QComboBox(resolutionGroup);
  cbxResolution->setObjectName(QStringLiteral("cbxResolution"));
  cbxResolution->addItems(StandardResolutions());
  UpDown1 = new QWidget(resolutionGroup);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  auto* arrows = new QVBoxLayout(UpDown1);
  arrows->setContentsMargins(0, 0, 0, 0);
  arrows->setSpacing(0);
  for (bool up : {true, false}) {
    auto* b = new QToolButton(UpDown1);
    b->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
    b->setFixedSize(16, 11);
    arrows->addWidget(b);
    connect(b, &QToolButton::clicked, this, [this, up] { UpDown1Click(up); });
  }
  edResolution = new QSpinBox(resolutionGroup);
  edResolution->setObjectName(QStringLiteral("edResolution"));
  edResolution->setRange(1, 1500);
  edResolution->setValue(300);
  edResolution->setEnabled(false);
  btnResReset = new QPushButton(QStringLiteral("Reset Resolution"), resolutionGroup);
  btnResReset->setObjectName(QStringLiteral("btnResReset"));
  resolutionGrid->addWidget(rbResStantard, 0, 0);
  resolutionGrid->addWidget(cbxResolution, 0, 1);
  resolutionGrid->addWidget(UpDown1, 0, 2);
  resolutionGrid->addWidget(rbResCustom, 1, 0);
  resolutionGrid->addWidget(edResolution, 1, 1);
  resolutionGrid->addWidget(btnResReset, 2, 0, 1, 3);

  chbSaveOptions = new QCheckBox(QStringLiteral("Save options"), this);
  chbSaveOptions->setObjectName(QStringLiteral("chbSaveOptions"));
  chbSaveOptions->setChecked(true);

  auto* printerGroup = new QGroupBox(QStringLiteral("Printer"), this);
  auto* printerGrid = new QGridLayout(printerGroup);
  tePrinter = new QLineEdit(printerGroup);
  tePrinter->setObjectName(QStringLiteral("tePrinter"));
  tePrinter->setReadOnly(true);
  Button3 = new QPushButton(QStringLiteral("Setup"), printerGroup);
  Button3->setObjectName(QStringLiteral("Button3"));
  lblPdf = new QLabel(QStringLiteral("No printer is installed: the pages are written to a PDF file."), printerGroup);
  lblPdf->setObjectName(QStringLiteral("lblPdf"));
  lblPdf->setWordWrap(true);
  lblPdf->setVisible(FPdf);
  printerGrid->addWidget(tePrinter, 0, 0);
  printerGrid->addWidget(Button3, 0, 1);
  printerGrid->addWidget(lblPdf, 1, 0, 1, 2);

  auto* zoomGroup = new QGroupBox(QStringLiteral(" Zoom "), this);
  auto* zoomRow = new QHBoxLayout(zoomGroup);
  spZoom = new QSpinBox(zoomGroup);
  spZoom->setObjectName(QStringLiteral("spZoom"));
  spZoom->setRange(10, 1500);
  spZoom->setSingleStep(5);
  spZoom->setValue(30);
  zoomRow->addWidget(spZoom);

  rgOrientation = new QGroupBox(QStringLiteral(" Page Orientation "), this);
  rgOrientation->setObjectName(QStringLiteral("rgOrientation"));
  auto* orientationRow = new QHBoxLayout(rgOrientation);
  rbPortrait = new QRadioButton(QStringLiteral("Portrait"), rgOrientation);
  rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
  rbLandscape = new QRadioButton(QStringLiteral("Landscape"), rgOrientation);
  rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
  (FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? rbLandscape : rbPortrait)->setChecked(true);
  orientationRow->addWidget(rbPortrait);
  orientationRow->addWidget(rbLandscape);

  ScrollBox = new QScrollArea(this);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setAlignment(Qt::AlignCenter);
  PaintBox1 = new TPageBox(this, ScrollBox);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  // The scroll area is not told to resize its widget, so the page keeps the fixed size Repaint()
  // gives it and scroll bars appear when it is larger than the view.
  ScrollBox->setWidget(PaintBox1);
  txtWarning = new QLabel(QStringLiteral("Current paper size is too small\n\rfor selected resolution."), this);
  txtWarning->setObjectName(QStringLiteral("txtWarning"));
  txtWarning->setVisible(false);

  btnCanvasSize = new QPushButton(QStringLiteral("Canvas Size..."), this);
  btnCanvasSize->setObjectName(QStringLiteral("btnCanvasSize"));
  edtNOC = new QSpinBox(this);
  edtNOC->setObjectName(QStringLiteral("edtNOC"));
  edtNOC->setRange(1, 999);
  edtNOC->setValue(1);
  Button1 = new QPushButton(QStringLiteral("Print"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));

  auto* side = new QVBoxLayout();
  side->addWidget(layoutGroup);
  side->addWidget(resolutionGroup);
  side->addWidget(chbSaveOptions);
  side->addWidget(printerGroup);
  side->addWidget(zoomGroup);
  side->addWidget(rgOrientation);
  side->addStretch(1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(btnCanvasSize);
  bottom->addStretch(1);
  bottom->addWidget(new QLabel(QStringLiteral("Number of copies:"), this));
  bottom->addWidget(edtNOC);
  bottom->addWidget(Button1);
  bottom->addWidget(Button2);
  auto* main = new QVBoxLayout();
  main->addWidget(ScrollBox, 1);
  main->addWidget(txtWarning);
  main->addLayout(bottom);
  auto* row = new QHBoxLayout(this);
  row->addLayout(side);
  row->addLayout(main, 1);

  // The order counts: first the defaults, then the stored options over them, then the printer,
  // whose resolution replaces the stored standard one if the list has it. No signal is connected
  // yet, so these calls repaint by themselves and cannot set off the handlers below.
  btnResResetClick();
  LoadOptions();
  ReadPrinter();

  connect(spZoom, &QSpinBox::valueChanged, this, [this] { spZoomChange(); });
  connect(cbxLayout, &QComboBox::currentIndexChanged, this, [this] { PrintOptionChange(); });
  connect(chbPrintFrame, &QCheckBox::toggled, this, [this] { PrintOptionChange(); });
  connect(cbxResolution, &QComboBox::currentIndexChanged, this, [this] { PrintOptionChange(); });
  connect(edResolution, &QSpinBox::valueChanged, this, [this] { PrintOptionChange(); });
  connect(rbResStantard, &QRadioButton::toggled, this, [this] { rbResolutionClick(); });
  connect(btnResReset, &QPushButton::clicked, this, [this] { btnResResetClick(); });
  // clicked, unlike toggled, is not sent by setChecked(), so marking the printer's orientation
  // from code does not write it back to the printer.
  connect(rbPortrait, &QRadioButton::clicked, this, [this] { rgOrientationClick(0); });
  connect(rbLandscape, &QRadioButton::clicked, this, [this] { rgOrientationClick(1); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  connect(btnCanvasSize, &QPushButton::clicked, this, [this] { btnCanvasSizeClick(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  spZoomChange();
}

// Runs on Cancel as well as after printing. The child controls are deleted only later, by the base
// class, so Options() can still read them.
TPrintForm::~TPrintForm() { SaveOptions(); }

TPrintOptions TPrintForm::Options() const {
  TPrintOptions o;
  o.Remember = chbSaveOptions->isChecked();
  o.LayoutIndex = cbxLayout->currentIndex();
  o.UseStandardResolution = rbResStantard->isChecked();
  o.StandardResolution = cbxResolution->currentText();
  o.CustomResolution = edResolution->text();
  o.PrintFrame = chbPrintFrame->isChecked();
  return o;
}

// Starts from what the controls hold, then lets the stored group overwrite it. Without a settings
// store the constructor's defaults stay.
void TPrintForm::LoadOptions() {
  std::unique_ptr<QSettings> settings = app::OpenSettings(false);
  if (!settings) return;
  TPrintOptions o = Options();
  o.Load(app::TIniSettingsKey(*settings, app::kPrintOptionsGroup));
  chbSaveOptions->setChecked(o.Remember);
  cbxLayout->setCurrentIndex(o.LayoutIndex);
  rbResStantard->setChecked(o.UseStandardResolution);
  rbResCustom->setChecked(!o.UseStandardResolution);
  rbResolutionClick();
  // A stored text that is not in the list gives -1, which leaves the box without a selection;
  // SelectedResolution() reads 0 from its empty text until an entry is selected.
  cbxResolution->setCurrentIndex(int(StandardResolutions().indexOf(o.StandardResolution)));
  edResolution->setValue(o.CustomResolution.toInt());
  chbPrintFrame->setChecked(o.PrintFrame);
}

void TPrintForm::SaveOptions() const {
  std::unique_ptr<QSettings> settings = app::OpenSettings(true);
  app::TIniSettingsKey key(*settings, app::kPrintOptionsGroup);
  Options().Save(key);
  settings->sync();
}

// Shows the printer's name and adopts its resolution. A listed value is selected and kept as
// FDefaultResolution; one that is not listed leaves the selection alone and makes the default 300.
void TPrintForm::ReadPrinter() {
  QString name = FPdf ? kPdfPrinterName : FPrinter->printerName();
  if (name.isEmpty() && !QPrinterInfo::availablePrinterNames().isEmpty())
    name = QPrinterInfo::availablePrinterNames().last();
  tePrinter->setText(name);
  const QString dpi = QString::number(FPrinter->resolution());
  const int listed = int(StandardResolutions().indexOf(dpi));
  if (listed >= 0) cbxResolution->setCurrentIndex(listed);
  FDefaultResolution = listed >= 0 ? FPrinter->resolution() : 300;
  Repaint();
}

// The paintable part of the page, without its margins. It is computed on each call, so a new
// orientation or paper is seen at once.
int TPrintForm::PageWidth() const {
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).width();
}

int TPrintForm::PageHeight() const {
  return FPrinter->pageLayout().paintRectPixels(FPrinter->resolution()).height();
}

int TPrintForm::SelectedResolution() const {
  return rbResStantard->isChecked() ? cbxResolution->currentText().toInt() : edResolution->value();
}

// Zoom and the selected resolution enter only here; PrintCopy() passes neither to PrintRect(), so
// they change the preview and not the printed size.
TPreview TPrintForm::Preview() const {
  return PreviewLayout(TPrintLayout(cbxLayout->currentIndex()), Bmp.Width(), Bmp.Height(), PageWidth(), PageHeight(),
                       FZoom, SelectedResolution());
}

// Sizes below 1 are raised to 1 so the widget never vanishes. update() is needed as well, because
// setting an unchanged size causes no repaint, for example when only the picture's place has
// moved.
void TPrintForm::Repaint() {
  const TPreview p = Preview();
  PaintBox1->setFixedSize(std::max(1, p.Width), std::max(1, p.Height));
  PaintBox1->update();
}

// The view has its laid-out size only once the dialog is being shown, so the starting zoom is
// worked out here. Setting the spin box runs spZoomChange() if the value differs, and the box
// holds it between 10 and 1500.
void TPrintForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QSize box = ScrollBox->viewport()->size();
  spZoom->setValue(InitialZoomEdit(box.width(), box.height(), PageWidth(), PageHeight()));
}

void TPrintForm::spZoomChange() {
  FZoom = std::max(1, ZoomFromEdit(spZoom->value()));
  Repaint();
}

void TPrintForm::PrintOptionChange() { Repaint(); }

void TPrintForm::rbResolutionClick() {
  const bool standard = rbResStantard->isChecked();
  cbxResolution->setEnabled(standard);
  UpDown1->setEnabled(standard);
  edResolution->setEnabled(!standard);
  Repaint();
}

// Up moves to the next list entry, down to the one before. A step past either end is dropped: from
// index 0, down gives -1 and the selection stays.
void TPrintForm::UpDown1Click(bool up) {
  const int i = cbxResolution->currentIndex() + (up ? 1 : -1);
  if (i >= 0 && i < cbxResolution->count()) cbxResolution->setCurrentIndex(i);
  Repaint();
}

void TPrintForm::btnResResetClick() {
  rbResStantard->setChecked(true);
  // The constructor calls this method before the signals exist, so the enabling is done by hand.
  rbResolutionClick();
  cbxResolution->setCurrentIndex(int(StandardResolutions().indexOf(QStringLiteral("300"))));
  Repaint();
}

void TPrintForm::rgOrientationClick(int index) {
  FPrinter->setPageOrientation(index == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
  (index == 1 ? rbLandscape : rbPortrait)->setChecked(true);
  Repaint();
}

// With a real printer a cancelled set-up ends here. In PDF mode the answer is not looked at, so
// the orientation and resolution are read again either way.
void TPrintForm::Button3Click() {
  if (FPdf) {
    // Qt's dialog offers the PDF printer's page size and orientation too.
    RunPrinterSetup(*FPrinter);
  } else if (!RunPrinterSetup(*FPrinter)) {
    return;
  }
  (FPrinter->pageLayout().orientation() == QPageLayout::Landscape ? rbLandscape : rbPortrait)->setChecked(true);
  ReadPrinter();
}

// The cut replaces only Bmp, the form's working picture, and a second change starts from the
// result of the first. A cancelled dialog leaves it as it is.
void TPrintForm::btnCanvasSizeClick() {
  TSetCanvasSizeForm form(Bmp, this);
  form.SetCurrentSize(Bmp.Width(), Bmp.Height());
  if (!ShowModal(form)) return;
  Bmp = layers::CutToCanvas(Bmp, form.CX(), form.CY(), form.Anchors_int());
  Repaint();
}

void TPrintForm::PaintBox1Paint(QPainter& painter) {
  txtWarning->setVisible(false);
  const TPreview p = Preview();
  painter.fillRect(QRect(0, 0, p.Width, p.Height), Qt::white);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (!Bmp.Empty()) painter.drawImage(ToQRect(p.Picture), ToQImage(Bmp));
}

void TPrintForm::PrintCopy(int copy) {
  QPrinter& printer = *FPrinter;
  printer.setDocName(app::ApplicationTitle());
  // Button1Click() already runs one job per copy. A count left by the set-up dialog would multiply
  // with it: 3 here and 3 there would give 9.
  printer.setCopyCount(1);
  if (FPdf) {
    QString name = PdfFileName;
    if (copy > 1) {
      // Later copies need names of their own, or each would replace the one before. Only the last
      // suffix is cut: out/cat.v2.pdf becomes out/cat.v2-2.pdf for copy 2.
      const QFileInfo info(PdfFileName);
      name = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral("-%1.pdf").arg(copy);
    }
    printer.setOutputFileName(name);
  }
  QPainter painter;
  // A job that cannot start prints nothing; printing goes on with the next copy.
  if (!painter.begin(&printer)) return;
  ++FJobs;
  const gr::TRect r =
      PrintRect(TPrintLayout(cbxLayout->currentIndex()), Bmp.Width(), Bmp.Height(), PageWidth(), PageHeight());
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(ToQRect(r), ToQImage(Bmp));
  painter.end();
}

// The PDF's name is asked for once and kept for all copies; an empty answer returns before
// anything is printed and leaves the dialog open. After the loop the dialog closes, even if a job
// could not start.
void TPrintForm::Button1Click() {
  if (FPdf && PdfFileName.isEmpty()) {
    PdfFileName = AskPdfFileName();
    if (PdfFileName.isEmpty()) return;
  }
  // Override cursors stack in Qt, so this needs exactly the one restore after the loop.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  for (int copy = 1; copy <= edtNOC->value(); ++copy) PrintCopy(copy);
  QGuiApplication::restoreOverrideCursor();
  accept();
}

// Does nothing without an open document. The form lives on the stack, so its destructor stores the
// options before this returns, whichever button closed it.
void FilePrintExecute(app::TVantor& window) {
  if (!window.Document().HasDocument()) return;
  TPrintForm form(window.GetFlattenedImage(), &window);
  ShowModal(form);
}

}  // namespace dialogs
