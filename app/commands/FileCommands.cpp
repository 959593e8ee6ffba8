/*
 * Carries out the main window's file commands by asking the user through IFileCommandUI, moving
 * pictures and projects between disk and the document, and keeping the recent files menu. Commands
 * arrive from the actions wired in Connect or from drag events caught by an application-wide
 * filter, with exceptions turned into error boxes. Opening and saving go through one job slot:
 * StartJob runs the disk work on a thread, and FinishJob hands the result back on this object's
 * thread, where the document is touched. A new job may start only when the slot is empty, so
 * OpenFile and SaveDocument first call WaitForFile. Commands that replace the document go through
 * SaveChangesFirst before they do so.
 */
#include "app/commands/FileCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPixmap>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QEventLoop>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/Commons.h"
#include "app/Options.h"
#include "app/commands/Undo.h"
#include "app/panels/PanelRegistry.h"
#include "layers/Document.h"
#include "storage/VantorStorage.h"
#include "storage/_GR32.h"

namespace app {

const QString kOpenDialogFilter = QStringLiteral(
    "All (*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff;*.kxm;*.qvp)|*.gif;*.jpg;*.jpeg;*.bmp;*.png;*.tif;*.tiff;*.kxm;"
    "*.qvp|CompuServe GIF Image (*.gif)|*.gif|JPEG Image File (*.jpg;*.jpeg)|*.jpg;*.jpeg|Bitmaps (*.bmp)|*.bmp|"
    "PNG Image (*.png)|*.png|TIFF Image (*.tif;*.tiff)|*.tif;*.tiff|Mugwright Graphics (*.kxm)|*.kxm|"
    "Pellamy Projects (*.qvp)|*.qvp");
// Projects stand first, which matches the "qvp" suffix that FileSaveAs gives the dialog as its
// default.
const QString kSaveDialogFilter = QStringLiteral(
    "Pellamy Projects (*.qvp)|*.qvp|JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|"
    "Portable Document Format (*.pdf)|*.pdf|CompuServe GIF Image (*.gif)|*.gif|PNG Image (*.png)|*.png|"
    "TIFF Image (*.tif;*.tiff)|*.tif;*.tiff");
const QString kOpenClipartDialogFilter = QStringLiteral(
    "All (*.gif;*.jpg;*.bmp;*.png;*.kxm)|*.gif;*.jpg;*.bmp;*.png;*.kxm|CompuServe GIF Image (*.gif)|*.gif|"
    "JPEG Image File (*.jpg)|*.jpg|Bitmaps (*.bmp)|*.bmp|PNG Image (*.png)|*.png|"
    "TIFF Image (*.tif;*.tiff)|*.tif;*.tiff|Mugwright Graphics (*.kxm)|*.kxm");

namespace {

// The lines end in CR LF; ContinueEmail turns each pair into a plain newline for its label.
const QString kEmailMessage = QStringLiteral(
    "Next you will be prompted to save the current image to your desktop \r\n"
    "or another location where you can easily find it. \r\n"
    "\r\n"
    "Rename the file if you don't want to overwrite your original photo! \r\n"
    "When the form opens, attach the saved file and fill in the details.");
const QString kEmailNote = QStringLiteral("Note: You must be connected to the internet to use this feature.");

// The storage readers take narrow strings, so the name goes through Qt's file name encoding rather
// than UTF-8 by assumption.
std::string LocalName(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

storage::TImageFileType TypeOf(const QString& fileName) { return storage::ImageFileType(LocalName(fileName)); }

const char* const kUnknownFileType = "Unknown file type";

// Looks at what follows the last dot, in any case: "Scan.PDF" counts, "scan.pdf.bak" does not.
bool IsPdf(const QString& fileName) {
  return QFileInfo(fileName).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

// Projects, the picture formats with a writer, and PDF.
bool CanWrite(const QString& fileName) {
  using storage::TImageFileType;
  // PDF has its own test because SavePdfFile writes it, not the storage code. A container is a
  // known type and still refused.
  const TImageFileType t = TypeOf(fileName);
  return IsPdf(fileName) || (t != TImageFileType::itUnknown && t != TImageFileType::itContainer);
}

// Errors of a command reach the user as the application's error box.
template <class F>
void Guarded(F&& command) {
  // Catches what derives from std::exception; anything else passes through. Slots and event
  // handlers use it because an exception must not travel into Qt's event loop.
  try {
    command();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

// Shows the dialog modally and returns the first chosen file, or an empty string on cancel, which
// callers take as "do nothing".
QString RunFileDialog(QWidget* parent, const TFileDialogSpec& spec, bool save) {
  QFileDialog dialog(parent);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(QtFileFilter(spec.Filter));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving must accept a name that does not exist yet; opening accepts one existing file.
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(spec.DefaultSuffix);
  if (!spec.Directory.isEmpty()) dialog.setDirectory(spec.Directory);
  if (!spec.FileName.isEmpty()) dialog.selectFile(spec.FileName);
  if (spec.Preview) {
    // Qt's own dialog, so that the preview can sit beside its list.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The preview relies on the built-in dialog being laid out as a grid. Were it not, the dialog
    // would still work, without a preview.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
      constexpr int kSide = 160;
      auto* preview = new QLabel(&dialog);
      preview->setObjectName(QStringLiteral("Preview"));
      preview->setFixedSize(kSide, kSide);
      preview->setAlignment(Qt::AlignCenter);
      preview->setFrameShape(QFrame::StyledPanel);
      // columnCount() is one past the last column, so the label gets a new column to the right and
      // covers nothing.
      grid->addWidget(preview, 1, grid->columnCount(), 1, 1);
      // The label is the connection's context, so the connection ends with it. A file without a
      // preview gives a null pixmap, which clears the previous picture.
      QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview](const QString& file) {
        preview->setPixmap(QPixmap::fromImage(PicturePreview(file, kSide)));
      });
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace

// Parts are read in pairs, so a last name without patterns is dropped. With four parts the loop
// takes i = 0 and i = 2, giving two filters.
QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // Both values go into one arg() call, so a "%1" or "%2" inside a name is not taken for a
    // placeholder.
    filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
  }
  return filters.join(QStringLiteral(";;"));
}

// ---------------------------------------------------------------- Qt's dialogs

QString TQtFileCommandUI::OpenFileName(const TFileDialogSpec& spec) { return RunFileDialog(parent_, spec, false); }

QString TQtFileCommandUI::SaveFileName(const TFileDialogSpec& spec) { return RunFileDialog(parent_, spec, true); }

QString TQtFileCommandUI::FolderName(const QString& caption) {
  QFileDialog dialog(parent_, caption);
  dialog.setFileMode(QFileDialog::Directory);
  // Qt's own dialog, whose button for making a folder can be taken away.
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // The button is found by the object name Qt gives it; if no child has that name, the dialog
  // simply keeps the button.
  if (auto* make = dialog.findChild<QWidget*>(QStringLiteral("newFolderButton"))) make->hide();
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

bool TQtFileCommandUI::ContinueEmail() {
  // The message form: the text, the note in bold, Continue and Cancel.
  QDialog form(parent_);
  form.setObjectName(QStringLiteral("MessageForm"));
  form.setWindowTitle(QStringLiteral("Email To Friend"));
  auto* text = new QLabel(QString(kEmailMessage).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), &form);
  auto* note = new QLabel(kEmailNote, &form);
  QFont bold = note->font();
  bold.setBold(true);
  note->setFont(bold);
  auto* proceed = new QPushButton(QStringLiteral("Continue"), &form);
  // Enter in the form therefore means Continue; closing it or pressing Escape counts as Cancel.
  proceed->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &form);
  QObject::connect(proceed, &QPushButton::clicked, &form, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, &form, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(proceed);
  buttons->addWidget(cancel);
  auto* column = new QVBoxLayout(&form);
  column->addWidget(text);
  column->addWidget(note);
  column->addLayout(buttons);
  return form.exec() == QDialog::Accepted;
}

bool TQtFileCommandUI::ExecNewProject(INewImageDialog& dialog) { return dialog.Execute(); }

bool TQtFileCommandUI::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

// ---------------------------------------------------------------- pictures

QImage PicturePreview(const QString& fileName, int side) {
  // Folders, unknown types and projects are turned away before any decoding; containers go on to
  // the reader.
  if (QFileInfo(fileName).isDir() || TypeOf(fileName) == storage::TImageFileType::itUnknown ||
      TypeOf(fileName) == storage::TImageFileType::itProject)
    return QImage();
  // This runs from the dialog's selection signal, so a damaged file must end as a null image and
  // not as an exception.
  try {
    const std::unique_ptr<gr::TBitmap32> b = storage::CreateFromImageFile(LocalName(fileName));
    if (b->Empty()) return QImage();
    // The QImage only borrows the bitmap's pixels, which are freed on return. What leaves this
    // function must own its memory.
    const QImage image(reinterpret_cast<const uchar*>(b->Bits()), b->Width(), b->Height(), b->Width() * 4,
                       QImage::Format_ARGB32);
    // With side 160, a 100x80 picture is returned at its size, and copy() detaches it from the
    // bitmap. A 320x200 one becomes 160x100; scaled() allocates new pixels there because the size
    // differs.
    if (b->Width() <= side && b->Height() <= side) return image.copy();
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  } catch (const std::exception&) {
    return QImage();
  }
}

// The conversion makes every source layout, premultiplied alpha included, four bytes per pixel
// with straight alpha, which the row copy below depends on.
gr::TBitmap32 BitmapFromImage(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  gr::TBitmap32 bitmap(argb.width(), argb.height());
  // Copying row by row keeps the result independent of how either side spaces its rows.
  for (int y = 0; y < argb.height(); ++y)
    std::memcpy(bitmap.ScanLine(y), argb.constScanLine(y), std::size_t(argb.width()) * 4);
  return bitmap;
}

// QSaveFile writes to a temporary file and replaces the target at commit(). A failure before that
// throws, and the file that was there stays.
void SavePdfFile(const gr::TBitmap32& bitmap, const QString& fileName) {
  // Used for the writer and the page size alike, so one painter unit is one pixel. A picture 960
  // pixels wide gives 960 * 72 / 96 = 720 points, that is 10 inches.
  constexpr int kResolution = 96;
  const QImage image(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                     bitmap.Width() * 4, QImage::Format_ARGB32);
  const auto fail = [&] { throw std::runtime_error("Failed to write file: " + LocalName(fileName)); };
  QSaveFile file(fileName);
  // An empty bitmap has no page size to offer and fails before the file is opened.
  if (bitmap.Empty() || !file.open(QIODevice::WriteOnly)) fail();
  {
    // The block ends the painter and the writer before commit(), so nothing writes to the file
    // once it is put in place.
    QPdfWriter writer(&file);
    writer.setResolution(kResolution);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // ExactMatch keeps Qt from replacing the size with a standard paper size that lies close to
    // it.
    writer.setPageSize(QPageSize(QSizeF(bitmap.Width() * 72.0 / kResolution, bitmap.Height() * 72.0 / kResolution),
                                 QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setCreator(ApplicationTitle());
    QPainter painter;
    if (!painter.begin(&writer)) fail();
    painter.drawImage(QRect(0, 0, bitmap.Width(), bitmap.Height()), image);
    // The end of painting is where the document is finished, so its failure counts as a failed
    // write.
    if (!painter.end()) fail();
  }
  if (!file.commit()) fail();
}

// ---------------------------------------------------------------- the commands

TFileCommands::TFileCommands(QMainWindow* window, layers::TDocument& document)
    : QObject(window),
      FWindow(window),
      FDocument(document),
      FQtUI(std::make_unique<TQtFileCommandUI>(window)),
      FUI(FQtUI.get()),
      FApplicationFolder(ApplicationFolder()) {
  setObjectName(QStringLiteral("FileCommands"));
  // Without this the window would be offered no drags, and the filter below would have nothing to
  // catch.
  FWindow->setAcceptDrops(true);
  // Files dropped anywhere on the window are ours, on an edit box of a panel too.
  qApp->installEventFilter(this);
}

// What a worker reads or writes: the work touches only the private data it captured.
struct TFileCommands::TJob {
  QString Message;
  std::function<void()> Work;
  // Called by FinishJob on the thread of the commands, with Error as its argument; an empty text
  // means success.
  std::function<void(const QString&)> Done;
  QString Error;  // written by the worker, read after it ended
};

TFileCommands::~TFileCommands() {
  // A save in progress still ends in a complete file (or leaves the old one).
  if (FJobThread) FJobThread->wait();
  // Done is not run for a job that ends here: its queued call to FinishJob goes away with this
  // object.
  qApp->removeEventFilter(this);
}

QString TFileCommands::BusyMessage() const { return FJob ? FJob->Message : QString(); }

// The caller must have emptied the slot with WaitForFile, since FJob and FJobThread are
// overwritten here.
void TFileCommands::StartJob(const QString& message, std::function<void()> work,
                             std::function<void(const QString&)> done) {
  auto job = std::make_shared<TJob>();
  job->Message = message;
  job->Work = std::move(work);
  job->Done = std::move(done);
  FJob = job;
  // The lambda shares ownership of the job, so its data lives as long as the thread needs it. The
  // catch is required because an exception leaving a thread's function ends the program.
  FJobThread = QThread::create([job] {
    try {
      job->Work();
    } catch (const std::exception& e) {
      job->Error = QString::fromUtf8(e.what());
    }
  });
  // finished is emitted on the worker; the queued connection moves FinishJob to this object's
  // thread. Connecting before start() means that even very short work cannot end unnoticed.
  connect(FJobThread, &QThread::finished, this, &TFileCommands::FinishJob, Qt::QueuedConnection);
  if (OnBusyChanged) OnBusyChanged(message);
  FJobThread->start();
}

// Can be reached twice for one job, by the queued signal and by WaitForFile; the second call finds
// the slot empty. A late signal of an earlier job likewise returns while a newer one is still
// running.
void TFileCommands::FinishJob() {
  if (!FJob || !FJobThread || !FJobThread->isFinished()) return;
  // The slot is emptied before Done runs, so Busy() is already false there and Done could start
  // another job.
  const std::shared_ptr<TJob> job = std::move(FJob);
  FJobThread->deleteLater();
  FJobThread = nullptr;
  if (OnBusyChanged) OnBusyChanged(QString());
  job->Done(job->Error);
}

// On return the job's Done has run too, so callers can rely on the document's name and modified
// state.
void TFileCommands::WaitForFile() {
  if (!FJob) return;
  if (!FJobThread->isFinished()) {
    QEventLoop loop;
    // The thread may end between the first test and this connection. The test is repeated
    // afterwards, or the loop could wait for a signal that has already gone.
    connect(FJobThread, &QThread::finished, &loop, &QEventLoop::quit);
    // Painting goes on; the user's input waits until the file is done.
    if (!FJobThread->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // The end may have been handled while waiting.
  if (!FJob) return;
  FJobThread->wait();
  FinishJob();
}

void TFileCommands::OpenFile(const QString& fileName) {
  if (!QFileInfo::exists(fileName)) return;
  WaitForFile();
  const std::string local = LocalName(fileName);
  const bool project = TypeOf(fileName) == storage::TImageFileType::itProject;
  // Shared pointers, because both lambdas are copied into the job: the worker fills these objects
  // and the final step reads them after the thread has ended.
  auto picture = std::make_shared<gr::TBitmap32>();
  auto data = std::make_shared<storage::TProjectData>();
  StartJob(
      QStringLiteral("Opening %1\u2026").arg(QFileInfo(fileName).fileName()),
      [=] {
        if (project) *data = storage::ReadProject(local);
        else storage::LoadFromImageFile(*picture, local);
      },
      [=, this](const QString& error) {
        if (!error.isEmpty()) {
          ShowError(error);
          return;
        }
        // This runs from FinishJob, after the command that began the opening has returned, so it
        // needs its own guard.
        Guarded([&] {
          if (project) FDocument.OpenReadProject(*data, fileName);
          else FDocument.OpenDecodedImage(*picture, 0, fileName);
        });
      });
}

void TFileCommands::SetUI(IFileCommandUI* ui) { FUI = ui ? ui : FQtUI.get(); }

void TFileCommands::Connect(const std::function<QAction*(const QString&)>& action) {
  // The helper is used during this call alone, but each command is copied into its connection and
  // so outlives it.
  auto on = [&](const char* name, auto command) {
    connect(action(QString::fromLatin1(name)), &QAction::triggered, this, [command] { Guarded(command); });
  };
  on("_FileNew", [this] { FileNew(); });
  on("_FileOpen", [this] { FileOpen(); });
  on("_FileSave", [this] { FileSave(); });
  on("_FileSaveAs", [this] { FileSaveAs(); });
  // Without a document there is nothing to add a layer to, so plain Paste then opens the picture
  // as a new document.
  on("_DoPaste", [this] { PasteImage(!FDocument.HasDocument()); });
  on("_DoPasteNew", [this] { PasteImage(true); });
  on("_InsertClipart", [this] { InsertClipart(); });
  on("_FileEmail", [this] { FileEmail(); });
  on("_TemplatesImport", [this] { TemplatesImport(); });
  on("_CaptureBrowse", [this] { CaptureBrowse(); });
  // Closing the window instead of quitting lets its close handling run.
  on("_Exit", [this] { FWindow->close(); });
  on("_DoUndo", [this] { Undo(FDocument); });
  on("_DoReload", [this] {
    if (SaveChangesFirst()) Restore(FDocument);
  });
}

bool TFileCommands::SaveChangesFirst() {
  if (!FDocument.HasDocument() || !FDocument.Modified()) return true;
  const QString name = FDocument.FileName().isEmpty() ? layers::kNewImageName : QFileInfo(FDocument.FileName()).fileName();
  switch (ShowMessageBox(QStringLiteral("Save changes to \"%1\"?").arg(name), MB_SAVEDISCARDCANCEL | MB_ICONQUESTION)) {
    case IDYES:
      FileSave();
      // A picture or project save has only been started at this point, and the modified flag
      // changes in its final step. Testing the flag without waiting would report unsaved changes.
      WaitForFile();
      // A Save As that was cancelled, or a save that failed, leaves the changes unsaved: stay.
      return !FDocument.Modified();
    case IDNO:
      return true;
    // Cancel, or any answer other than Yes and No, stops the command that asked.
    default:
      return false;
  }
}

INewImageDialog& TFileCommands::NewProjectDialog() {
  // Made on first use and kept, so it shows what the user last left in it.
  if (!FNewProjectDialog && CommandRegistry().MakeNewImageDialog) FNewProjectDialog = CommandRegistry().MakeNewImageDialog(FWindow);
  if (!FNewProjectDialog) throw std::logic_error("No new-image dialog is registered");
  return *FNewProjectDialog;
}

void TFileCommands::FileNew() {
  INewImageDialog& dialog = NewProjectDialog();
  if (!FUI->ExecNewProject(dialog)) return;
  // Asked after the dialog, so cancelling the dialog brings no question about saving. FileOpen
  // keeps the same order.
  if (!SaveChangesFirst()) return;
  const gr::TColor32 color = dialog.BGColor();
  const int height = dialog.CanvasHeight();
  const int width = dialog.CanvasWidth();
  FDocument.NewImage(width, height, color);
}

QString TFileCommands::ChooseOpenFile() {
  const QString name = FUI->OpenFileName({kOpenDialogFilter, FOpenDirectory, FOpenFileName, QString()});
  // Remembered even if the user then cancels at the save question, so the next dialog proposes the
  // same file.
  if (!name.isEmpty()) FOpenFileName = name;
  return name;
}

void TFileCommands::FileOpen() {
  const QString name = ChooseOpenFile();
  if (!name.isEmpty() && SaveChangesFirst()) OpenFile(name);
}

// Shares its two fields with the ordinary open command, so the folder stays set for later opens.
// The remembered name is cleared because its path could lead the dialog away from the capture
// folder.
void TFileCommands::CaptureBrowse() {
  FOpenDirectory = DocumentsFolder() + QStringLiteral("Capture");
  FOpenFileName.clear();
  FileOpen();
}

void TFileCommands::FileSave() {
  const QString name = FDocument.FileName();
  // A new image has no name yet and containers and unknown types have no writer: each needs a
  // name first.
  if (name.isEmpty() || !CanWrite(name)) {
    FileSaveAs();
    return;
  }
  SaveDocument(name);
}

// For pictures and projects, true means that the write was started; its outcome is known after
// WaitForFile, which is why SaveChangesFirst looks at the modified flag instead.
bool TFileCommands::FileSaveAs() {
  // Until a name was chosen once, the dialog starts beside the document's file.
  const QString folder = FSaveFileName.isEmpty() && !FDocument.FileName().isEmpty()
                             ? QFileInfo(FDocument.FileName()).absolutePath()
                             : QString();
  QString name = FUI->SaveFileName({kSaveDialogFilter, folder, FSaveFileName, QStringLiteral("qvp")});
  if (name.isEmpty()) return false;
  // "holiday" becomes "holiday.qvp", while "holiday.png" keeps its own type.
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".qvp");
  // Refused before the document takes the name, so Save keeps writing where it did.
  if (!CanWrite(name)) throw std::runtime_error(kUnknownFileType);
  FSaveFileName = name;
  SaveDocument(name);
  return true;
}

// An empty name means the document's own file; in that case the document's name is left alone at
// the end.
void TFileCommands::SaveDocument(const QString& fileName) {
  const QString name = fileName.isEmpty() ? FDocument.FileName() : fileName;
  // A name without a writer would save nothing while looking saved.
  if (!CanWrite(name)) throw std::runtime_error(kUnknownFileType);
  WaitForFile();
  if (!IsPdf(name)) {
    // The private copy is taken here; the worker encodes and writes it.
    StartJob(QStringLiteral("Saving %1\u2026").arg(QFileInfo(name).fileName()), FDocument.PrepareSave(fileName),
             [this, fileName](const QString& error) {
               if (!error.isEmpty()) {
                 ShowError(error);
                 return;
               }
               FDocument.SaveDone(fileName);
               // Only a file that was written names the document (and so the caption).
               if (!fileName.isEmpty()) FDocument.SetFileName(fileName);
             });
    return;
  }
  // The program cannot open a PDF again, so it does not enter the recent files. Qt's painter
  // writes it, on this thread.
  SavePdfFile(*FDocument.GetFlattenedImage(), name);
  // SavePdfFile throws on failure, so a failed write reaches neither of these steps and the
  // document keeps its modified state and its name.
  FDocument.SetModified(false);
  if (!fileName.isEmpty()) FDocument.SetFileName(fileName);
}

QMenu* TFileCommands::FileMenu() const { return FWindow->findChild<QMenu*>(QStringLiteral("mnuFile")); }

namespace {

QAction* NamedAction(QMenu* menu, const QString& name) {
  for (QAction* a : menu->actions())
    if (a->objectName() == name) return a;
  return nullptr;
}

}  // namespace

// The slot is what lies between two marker items. The end marker is tested before an item is added
// and the start marker after, so neither is in the result.
QList<QAction*> TFileCommands::RecentItems() const {
  QList<QAction*> items;
  QMenu* menu = FileMenu();
  if (!menu) return items;
  bool inside = false;
  for (QAction* a : menu->actions()) {
    if (a->objectName() == QLatin1String("mniMRUListEnd")) break;
    if (inside) items << a;
    if (a->objectName() == QLatin1String("mniMRUListStart")) inside = true;
  }
  return items;
}

void TFileCommands::RebuildRecentMenu() {
  if (QMenu* menu = FileMenu()) {
    // Works on a list of its own, so removing items from the menu does not disturb the loop.
    for (QAction* item : RecentItems()) {
      menu->removeAction(item);
      // The item may be the one whose click got here.
      item->deleteLater();
    }
    QAction* start = NamedAction(menu, QStringLiteral("mniMRUListStart"));
    QAction* end = NamedAction(menu, QStringLiteral("mniMRUListEnd"));
    if (start && end) {
      start->setVisible(!AppOptions.RecentFiles.isEmpty());
      for (qsizetype i = 0; i < AppOptions.RecentFiles.size(); ++i) {
        // A menu would take '&' for an accelerator: it is doubled so the caption shows the path.
        QString path = AppOptions.RecentFiles[i];
        // The path goes in last, so a '%' in it is not taken for a placeholder. The first entry
        // "/pics/A&B.png" is captioned "1 /pics/A&&B.png".
        auto* item = new QAction(QStringLiteral("%1 %2").arg(i + 1).arg(path.replace('&', QStringLiteral("&&"))), menu);
        connect(item, &QAction::triggered, this, [this, item] { Guarded([&] { RecentFileClick(item); }); });
        // Inserting each item just before the end marker keeps the list's order and keeps the
        // items inside the slot.
        menu->insertAction(end, item);
      }
    }
  }
  SaveOptions(false);
}

// Takes the path back out of the caption, so it must match the format made in RebuildRecentMenu.
// "1 /a.png" loses "1 "; "10 /a.png" loses "10" and trimmed() removes the space left over. This
// holds for numbers of one or two digits.
void TFileCommands::RecentFileClick(QAction* item) {
  const QString path = item->text().mid(2).replace(QStringLiteral("&&"), QStringLiteral("&")).trimmed();
  if (QFileInfo::exists(path) && SaveChangesFirst()) OpenFile(path);
}

void TFileCommands::PasteImage(bool asNew) {
  const QImage image = QGuiApplication::clipboard()->image();
  if (image.isNull()) return;
  // The pixels are copied before any question is asked, so a later change of the clipboard does
  // not matter.
  gr::TBitmap32 bitmap = BitmapFromImage(image);
  if (asNew) {
    if (SaveChangesFirst()) FDocument.OpenImage(bitmap, 0);
  } else {
    layers::TLayer* layer = FDocument.AddLayerFromBitmap(bitmap, 0);
    FDocument.SetActiveLayer(layer);
  }
}

void TFileCommands::DropFiles(const QStringList& files, bool alt) {
  if (files.isEmpty() || Busy()) return;
  // Decided once for the whole drop. Holding Alt opens a file even when a document is there to
  // take layers.
  const bool asNew = !FDocument.HasDocument() || alt;
  for (const QString& file : files) {
    if (TypeOf(file) == storage::TImageFileType::itUnknown) continue;
    if (asNew) {
      if (SaveChangesFirst()) OpenFile(file);
      // Leaves after the first file of a known type, whether it was opened or the user cancelled;
      // the rest of the drop is ignored.
      return;
    }
    FDocument.AddLayerFromFile(file, 0);
  }
}

bool TFileCommands::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // The filter sees the events of the whole application, so everything but drags is passed on at
  // once.
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  // Comparing the top-level window leaves drags over dialogs and other windows to their own
  // widgets.
  if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != FWindow) return false;
  switch (type) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // A drag-enter event derives from the drag-move event, so one cast serves both. Moves must
      // be accepted as well, or the drop could be refused over another widget.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      QStringList files;
      for (const QUrl& url : drop->mimeData()->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
      // The drop is taken even if it held no local file; DropFiles then gets an empty list and
      // does nothing.
      drop->acceptProposedAction();
      const bool alt = (drop->modifiers() & Qt::AltModifier) != 0;
      Guarded([&] { DropFiles(files, alt); });
      return true;
    }
    default:
      return false;
  }
}

void TFileCommands::InsertClipart() {
  // The last value turns on the preview. No name is remembered, so each use starts in the clip art
  // folder.
  const QString name = FUI->OpenFileName(
      {kOpenClipartDialogFilter, FApplicationFolder + QStringLiteral("Graphics/Clipart/"), QString(), QString(), true});
  if (!name.isEmpty()) FDocument.AddLayerFromFile(name, 0);
}

void TFileCommands::FileEmail() {
  if (!FUI->ContinueEmail()) return;
  // The form opens whether or not the picture was saved.
  Guarded([this] { FileSaveAs(); });
  // A save begun above may still be running on its thread when the page opens.
  FUI->OpenUrl(QUrl(AppOptions.WebEmailForm));
}

void TFileCommands::TemplatesImport() {
  namespace fs = std::filesystem;
  const QString folder = FUI->FolderName(QStringLiteral("Please select folder with templates to be imported"));
  if (folder.isEmpty()) return;
  // For a folder named Frames, Yes leads to Graphics/Overlays/Overlays/Frames and No to
  // Graphics/Overlays/Frames.
  QString destination = FApplicationFolder + QStringLiteral("Graphics/Overlays/");
  if (AskYesNo(QStringLiteral("Are you importing overlay templates?"), MB_ICONQUESTION))
    destination += QStringLiteral("Overlays");
  // The chosen folder lands inside the destination under its own name.
  const fs::path source = fs::path(LocalName(QDir(folder).absolutePath())).lexically_normal();
  const fs::path target = fs::path(LocalName(destination)).lexically_normal() / source.filename();
  std::error_code error;
  // A folder cannot be copied into itself.
  const fs::path relative = fs::weakly_canonical(target, error).lexically_relative(fs::weakly_canonical(source, error));
  // A relative path that begins with ".." lies outside the source. Copying /a to /a/b/a gives
  // "b/a", and copying it onto itself gives "."; both stop here. An empty result means the paths
  // share no root, and the copy goes ahead.
  if (error || !fs::is_directory(source, error) || (!relative.empty() && *relative.begin() != "..")) return;
  fs::create_directories(target, error);
  if (error) return;
  // Files of the same name are replaced, and others already in the target stay. A copy that fails
  // midway leaves what it had copied and shows no message.
  fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  if (!error) ShowMessageBox(QStringLiteral("Import completed"), MB_OK);
}

}  // namespace app
