#pragma once
// "Print": a page preview of the flattened picture, three layouts, the printer and its
// orientation, the preview's resolution and zoom, copies and a canvas change of the picture.
#include <QDialog>

#include <functional>
#include <memory>

#include "dialogs/PrintLayout.h"
#include "gr/Bitmap32.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QWidget;

namespace app {
class TVantor;
}

namespace dialogs {

// The name the printer list shows for Qt's own PDF printer.
inline const QString kPdfPrinterName = QStringLiteral("Print to PDF");

class TPrintForm : public QDialog {
  Q_OBJECT
 public:
  // image: the flattened document, taken over.
  explicit TPrintForm(std::unique_ptr<gr::TBitmap32> image, QWidget* parent = nullptr);
  // Saves the options.
  ~TPrintForm() override;

  QPrinter& Printer() { return *FPrinter; }
  // Whether no printer is installed and pages go to a PDF file.
  bool PrintsToPdf() const { return FPdf; }
  const gr::TBitmap32& Picture() const { return Bmp; }
  int Zoom() const { return FZoom; }
  int DefaultResolution() const { return FDefaultResolution; }
  TPrintOptions Options() const;
  // The page in printer dots.
  int PageWidth() const;
  int PageHeight() const;
  // The preview's layout for the current settings.
  TPreview Preview() const;

  // Where the PDF of copy `copy` (1 …) goes when no printer is installed; the chosen file for
  // the first, "NAME-2.pdf" and so on beside it for the others. Empty: ask for the file.
  QString PdfFileName;
  // Asks for the PDF's file name; empty cancels. QFileDialog unless a test answers.
  std::function<QString()> AskPdfFileName;
  // Shows the printer set-up; QPrintDialog unless a test answers.
  std::function<bool(QPrinter&)> RunPrinterSetup;

  void spZoomChange();
  void PrintOptionChange();
  void rbResolutionClick();
  void UpDown1Click(bool up);
  void btnResResetClick();
  void rgOrientationClick(int index);
  void Button3Click();
  void btnCanvasSizeClick();
  // Prints every copy, each its own job, then closes.
  void Button1Click();
  void PaintBox1Paint(QPainter& painter);
  // Jobs started so far.
  int JobCount() const { return FJobs; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ReadPrinter();
  void LoadOptions();
  void SaveOptions() const;
  int SelectedResolution() const;
  void Repaint();
  void PrintCopy(int copy);

  std::unique_ptr<gr::TBitmap32> FImage;
  gr::TBitmap32 Bmp;
  std::unique_ptr<QPrinter> FPrinter;
  bool FPdf = false;
  int FZoom = 10;
  int FDefaultResolution = 300;
  int FJobs = 0;

  QComboBox* cbxLayout;
  QCheckBox* chbPrintFrame;
  QRadioButton* rbResStantard;
  QRadioButton* rbResCustom;
  QComboBox* cbxResolution;
  QWidget* UpDown1;
  QSpinBox* edResolution;
  QPushButton* btnResReset;
  QCheckBox* chbSaveOptions;
  QLineEdit* tePrinter;
  QLabel* lblPdf;
  QPushButton* Button3;
  QSpinBox* spZoom;
  QGroupBox* rgOrientation;
  QRadioButton* rbPortrait;
  QRadioButton* rbLandscape;
  QScrollArea* ScrollBox;
  QWidget* PaintBox1;
  QPushButton* btnCanvasSize;
  QSpinBox* edtNOC;
  QPushButton* Button1;
  QPushButton* Button2;
  QLabel* txtWarning;
};

// `_FilePrint`.
void FilePrintExecute(app::TVantor& window);

}  // namespace dialogs
