// The print dialog on the real window, printing through Qt's PDF printer; the pages are
// rasterised with pdftoppm and measured.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>

#include "qtest_filecmds_fake.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/frmPrint.h"
#include "dialogs/frmSetCanvasSize.h"
#include "storage/_GR32.h"
#include "tests/Fixtures.h"

using namespace app;
using dialogs::TPrintForm;

namespace {

// findChild matches both the type and the object name, at any depth below the parent. A miss
// throws, so the tests can chain calls on the result without a null test of their own.
template <class T>
T* Child(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QString::fromLatin1(name));
  if (!child) throw std::logic_error(std::string("no control ") + name);
  return child;
}

// The bounding box of every pixel that is not page white.
QRect Inked(const gr::TBitmap32& page) {
  // The box starts inside out, so the first inked pixel sets all four edges. On a blank page it
  // stays that way and the returned width is minus the page width, which no expected rectangle
  // comes near.
  int left = page.Width(), top = page.Height(), right = -1, bottom = -1;
  for (int y = 0; y < page.Height(); ++y)
    for (int x = 0; x < page.Width(); ++x) {
      const gr::TColor32 c = page.Pixel(x, y);
      // A pixel counts as paper only when all three channels are above 245, so pure white or a
      // faint tint is skipped while a strongly coloured pixel with one full channel still counts.
      if (gr::RedComponent(c) > 245 && gr::GreenComponent(c) > 245 && gr::BlueComponent(c) > 245) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  // QRect takes both corners as part of the rectangle: ink from column 0 to column 826 gives a
  // width of 827.
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// A third of the 300 dpi in which the expected rectangles are written, which keeps the pages small
// enough to scan pixel by pixel.
constexpr int kRasterDpi = 100;

}  // namespace

// QtTest calls init() and cleanup() around each test function and each data row, so no test sees
// another's window or files. The tests that press the print button are skipped where a printer is
// installed, since they rely on the dialog falling back to PDF.
class PrintDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TFileCommandsFixture> f_;
  TFileCommandsFixture& F() { return *f_; }

  // Each test holds the form in a local variable, so it is destroyed before cleanup() takes away
  // the window it was given.
  std::unique_ptr<TPrintForm> Form() {
    return std::make_unique<TPrintForm>(F().Window->GetFlattenedImage(), F().Window.get());
  }

  gr::TBitmap32 Rasterise(const QString& pdf) {
    // Cuts the four characters of ".pdf": "page.pdf" becomes "page-page", to which pdftoppm itself
    // adds ".png".
    const QString base = pdf.left(pdf.size() - 4) + QStringLiteral("-page");
    QProcess p;
    // With -singlefile just the first page is written, and without a page number in the name, so
    // the file to load is known beforehand.
    p.start(QStringLiteral("pdftoppm"), {"-r", QString::number(kRasterDpi), "-png", "-singlefile", pdf, base});
    // waitForFinished also returns false when the program could not be started, so a machine
    // without pdftoppm ends here too, before an exit code is looked at.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) throw std::runtime_error("pdftoppm failed");
    gr::TBitmap32 page;
    storage::LoadFromImageFile(page, QFile::encodeName(base + QStringLiteral(".png")).toStdString());
    return page;
  }

 private slots:
  void init() {
    f_ = std::make_unique<TFileCommandsFixture>();
    // The sample is 512 × 512; the layout rows and the preview and canvas tests below count on
    // that size.
    F().Window->OpenImage(QString::fromStdString(mwtest::SourceFile("assets/samples/astronaut.png")), 0);
  }
  void cleanup() { f_.reset(); }

  void withoutAPrinterItPrintsToPdfAndSaysSo() {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) QSKIP("a printer is installed here");
    auto form = Form();
    QVERIFY(form->PrintsToPdf());
    QCOMPARE(Child<QLineEdit>(form.get(), "tePrinter")->text(), QStringLiteral("Print to PDF"));
    QVERIFY(Child<QLabel>(form.get(), "lblPdf")->isVisibleTo(form.get()));
    QCOMPARE(form->Printer().outputFormat(), QPrinter::PdfFormat);
    QCOMPARE(form->DefaultResolution(), 300);
    QCOMPARE(Child<QComboBox>(form.get(), "cbxResolution")->currentText(), QStringLiteral("300"));
    // The resolution arrows test uses the last of these 22 entries, index 21, as the upper end of
    // the list.
    QCOMPARE(Child<QComboBox>(form.get(), "cbxResolution")->count(), 22);
  }

  void eachLayoutLandsWhereItShould_data() {
    QTest::addColumn<int>("layout");
    QTest::addColumn<bool>("landscape");
    // The page in inches and the picture's rectangle in 300-dpi dots.
    QTest::addColumn<QRect>("dots");
    // 210 mm / 25.4 × 300 = 2480.3 and 297 mm / 25.4 × 300 = 3507.9, rounded.
    const int w = 2480, h = 3508;  // A4 at 300 dpi
    // A square picture grows until it meets the shorter side, 2480, and the rest is shared out
    // evenly: (3508 - 2480) / 2 = 514 above it. In landscape the same margin lies to its left.
    QTest::newRow("fit to page, portrait") << 0 << false << QRect(0, 514, w, w);
    QTest::newRow("fit to page, landscape") << 0 << true << QRect(514, 0, w, w);
    // Centred, one picture pixel is one dot at 300 dpi, so the size stays 512 and the corner is at
    // (2480 - 512) / 2 = 984 and (3508 - 512) / 2 = 1498.
    QTest::newRow("center, portrait") << 1 << false << QRect((w - 512) / 2, (h - 512) / 2, 512, 512);
    QTest::newRow("center, landscape") << 1 << true << QRect((h - 512) / 2, (w - 512) / 2, 512, 512);
    // Fitting to the media gives up the proportions: the square picture is stretched over the
    // whole sheet.
    QTest::newRow("fit to media, portrait") << 2 << false << QRect(0, 0, w, h);
    QTest::newRow("fit to media, landscape") << 2 << true << QRect(0, 0, h, w);
  }
  void eachLayoutLandsWhereItShould() {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) QSKIP("a printer is installed here");
    QFETCH(int, layout);
    QFETCH(bool, landscape);
    QFETCH(QRect, dots);
    auto form = Form();
    Child<QComboBox>(form.get(), "cbxLayout")->setCurrentIndex(layout);
    form->rgOrientationClick(landscape ? 1 : 0);
    const QString pdf = F().Path("page.pdf");
    // The name is set before the button is pressed, so the test needs no file dialog; the
    // cancelling test below leaves it unset and answers AskPdfFileName instead.
    form->PdfFileName = pdf;
    form->Button1Click();
    QCOMPARE(form->JobCount(), 1);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    const gr::TBitmap32 page = Rasterise(pdf);
    // A4 at the raster's resolution.
    const int pw = landscape ? 1169 : 827, ph = landscape ? 827 : 1169;
    // The page size is checked first, because the ink is measured in this page's pixels and a
    // wrong sheet or orientation would make those numbers meaningless. One pixel is allowed for
    // rounding.
    QVERIFY2(std::abs(page.Width() - pw) <= 1 && std::abs(page.Height() - ph) <= 1,
             qPrintable(QStringLiteral("%1x%2").arg(page.Width()).arg(page.Height())));
    const QRect ink = Inked(page);
    // Turns dots into raster pixels: the margin of 514 becomes 171.3 and the width of 2480 becomes
    // 826.7.
    const double k = kRasterDpi / 300.0;
    // One percent of the long side, about 11.7 pixels in either orientation. That absorbs rounding
    // and pale picture edges that Inked() takes for paper, yet is far less than the gap between
    // two layouts.
    const double tolerance = 0.01 * std::max(pw, ph);
    const auto near = [&](double got, double want) { return std::abs(got - want) <= tolerance; };
    QVERIFY2(near(ink.left(), dots.left() * k) && near(ink.top(), dots.top() * k) &&
                 near(ink.width(), dots.width() * k) && near(ink.height(), dots.height() * k),
             qPrintable(QStringLiteral("ink %1,%2 %3x%4").arg(ink.left()).arg(ink.top()).arg(ink.width()).arg(ink.height())));
  }

  void everyCopyIsAJobOfItsOwn() {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) QSKIP("a printer is installed here");
    auto form = Form();
    Child<QSpinBox>(form.get(), "edtNOC")->setValue(2);
    form->PdfFileName = F().Path("copies.pdf");
    form->Button1Click();
    // Two copies are two jobs and two files. The first keeps the chosen name and the second gets
    // "-2" before the extension, so it does not overwrite the first.
    QCOMPARE(form->JobCount(), 2);
    QVERIFY(QFile::exists(F().Path("copies.pdf")));
    QVERIFY(QFile::exists(F().Path("copies-2.pdf")));
    QCOMPARE(form->Printer().docName(), ApplicationTitle());
  }

  void cancellingTheFileNamePrintsNothingAndStays() {
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) QSKIP("a printer is installed here");
    auto form = Form();
    int asked = 0;
    // An empty name stands for a cancelled file dialog. The counter shows that the form asked once
    // and did not ask again after the refusal.
    form->AskPdfFileName = [&] {
      ++asked;
      return QString();
    };
    form->Button1Click();
    QCOMPARE(asked, 1);
    QCOMPARE(form->JobCount(), 0);
    QVERIFY(form->result() != QDialog::Accepted);
  }

  void optionsComeBackFromTheSettingsFile() {
    {
      // No button is pressed in this block. The form is destroyed at its end, and by then the
      // choices must have reached the settings.
      auto form = Form();
      Child<QComboBox>(form.get(), "cbxLayout")->setCurrentIndex(1);
      Child<QRadioButton>(form.get(), "rbResCustom")->setChecked(true);
      Child<QSpinBox>(form.get(), "edResolution")->setValue(450);
      Child<QCheckBox>(form.get(), "chbPrintFrame")->setChecked(false);
      // The two resolution controls exclude each other: choosing the custom radio button disables
      // the list and enables the number field.
      QVERIFY(!Child<QComboBox>(form.get(), "cbxResolution")->isEnabled());
      QVERIFY(Child<QSpinBox>(form.get(), "edResolution")->isEnabled());
    }
    QSettings s(SettingsFilePath(), QSettings::IniFormat);
    // Nothing above touched the box for remembering, so it is on from the start. Flags are
    // compared as the texts "1" and "0"; a flag stored as a bool would read back as "true" or
    // "false" and fail.
    QCOMPARE(s.value("PrintOptions/Remember").toString(), QStringLiteral("1"));
    QCOMPARE(s.value("PrintOptions/LayoutIndex").toString(), QStringLiteral("1"));
    QCOMPARE(s.value("PrintOptions/UseStandardResolution").toString(), QStringLiteral("0"));
    // The list's own value is kept beside the custom one, so switching back to the standard
    // resolution later does not lose it.
    QCOMPARE(s.value("PrintOptions/StandardResolution").toString(), QStringLiteral("300"));
    QCOMPARE(s.value("PrintOptions/CustomResolution").toString(), QStringLiteral("450"));
    QCOMPARE(s.value("PrintOptions/PrintFrame").toString(), QStringLiteral("0"));
    {
      auto form = Form();
      QCOMPARE(form->Options().LayoutIndex, 1);
      QVERIFY(Child<QRadioButton>(form.get(), "rbResCustom")->isChecked());
      QCOMPARE(Child<QSpinBox>(form.get(), "edResolution")->value(), 450);
      QVERIFY(!Child<QCheckBox>(form.get(), "chbPrintFrame")->isChecked());
      Child<QCheckBox>(form.get(), "chbSaveOptions")->setChecked(false);
    }
    // Unchecked, only "Remember" is written, and the next dialog starts with the defaults.
    QSettings t(SettingsFilePath(), QSettings::IniFormat);
    QCOMPARE(t.value("PrintOptions/Remember").toString(), QStringLiteral("0"));
    auto form = Form();
    dialogs::TPrintOptions defaults;
    // Remember is the one field in which the new form differs from a default TPrintOptions, since
    // the "0" in the file is read back; layout 1 and resolution 450 must be gone.
    defaults.Remember = false;
    QVERIFY(form->Options() == defaults);
  }

  void resolutionArrowsWalkTheListAndResetReturnsTo300() {
    auto form = Form();
    auto* list = Child<QComboBox>(form.get(), "cbxResolution");
    form->UpDown1Click(true);
    QCOMPARE(list->currentText(), QStringLiteral("350"));
    // From the last entry a step up stays at 1200, and further down a step back from the first
    // stays at 150: the arrows do not wrap round.
    list->setCurrentIndex(21);
    form->UpDown1Click(true);
    QCOMPARE(list->currentText(), QStringLiteral("1200"));
    list->setCurrentIndex(0);
    form->UpDown1Click(false);
    QCOMPARE(list->currentText(), QStringLiteral("150"));
    // Leaves the standard mode first, so the reset has to bring back both the radio button and the
    // 300.
    Child<QRadioButton>(form.get(), "rbResCustom")->setChecked(true);
    form->btnResResetClick();
    QVERIFY(Child<QRadioButton>(form.get(), "rbResStantard")->isChecked());
    QCOMPARE(list->currentText(), QStringLiteral("300"));
  }

  void previewFollowsZoomLayoutAndResolution() {
    auto form = Form();
    Child<QSpinBox>(form.get(), "spZoom")->setValue(30);
    // The 30 put into the spin box is cut to 10, and that limited value is what the layout below
    // is computed with.
    QCOMPARE(form->Zoom(), 10);
    const dialogs::TPreview fit = form->Preview();
    QCOMPARE(fit.Width, dialogs::PreviewLayout(dialogs::plFitToPage, 512, 512, form->PageWidth(), form->PageHeight(),
                                               10, 300).Width);
    // The paint box takes its width from the preview, so the two must change together.
    QCOMPARE(Child<QWidget>(form.get(), "PaintBox1")->width(), fit.Width);
    Child<QComboBox>(form.get(), "cbxLayout")->setCurrentIndex(1);
    // A copy of the rectangle taken before the step from 300 to 350, so the two states can be
    // compared afterwards.
    const gr::TRect at300 = form->Preview().Picture;
    form->UpDown1Click(true);
    QVERIFY(form->Preview().Picture.Right - form->Preview().Picture.Left > at300.Right - at300.Left);
  }

  void canvasSizeChangesTheCopyNotTheDocument() {
    auto form = Form();
    const QString pdf = F().Path("cut.pdf");
    // The runner is called in place of showing the dialog, while btnCanvasSizeClick() waits for
    // the answer. The cast is unchecked and holds because that click opens the canvas size form.
    const dialogs::TModalRunner previous = dialogs::SetModalRunner([](QDialog& d) {
      auto& canvas = static_cast<dialogs::TSetCanvasSizeForm&>(d);
      // Must come before the sizes: with the sides tied, a height of 512 on a square picture would
      // mean a width of 512 again.
      Child<QCheckBox>(&d, "CheckBox1")->setChecked(false);
      canvas.SetCX(256);
      canvas.SetCY(512);
      canvas.SpeedButtonClick(5);
      return true;
    });
    form->btnCanvasSizeClick();
    // Put back before the checks, since a failing QCOMPARE returns at once and would leave this
    // lambda installed for the tests that follow.
    dialogs::SetModalRunner(previous);
    QCOMPARE(form->Picture().Width(), 256);
    QCOMPARE(form->Picture().Height(), 512);
    const std::unique_ptr<gr::TBitmap32> flat = F().Window->GetFlattenedImage();
    // Cutting 512 to 256 around the centre drops (512 - 256) / 2 = 128 columns on the left, so
    // column 0 of the copy is column 128 of the window's picture. The height is unchanged, so the
    // row is the same in both.
    QCOMPARE(form->Picture().Pixel(0, 7), flat->Pixel(128, 7));
    QCOMPARE(F().Doc().CanvasWidth(), 512);
  }

  void thePrintCommandOpensTheDialog() {
    int shown = 0;
    QString caption;
    const dialogs::TModalRunner previous = dialogs::SetModalRunner([&](QDialog& d) {
      ++shown;
      caption = d.windowTitle();
      // Answers as Cancel, so the command ends without printing.
      return false;
    });
    F().Window->Action("_FilePrint")->trigger();
    dialogs::SetModalRunner(previous);
    QCOMPARE(shown, 1);
    QCOMPARE(caption, QStringLiteral("Print"));
  }
};

QTEST_MAIN(PrintDialogTest)
#include "qtest_print_dialog.moc"
