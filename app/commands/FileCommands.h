#pragma once
// The file commands of the main window: new, open, save, save as (PDF included), the recent
// files menu, paste, dropped files, clip art, e-mail, template import, camera captures, exit,
// and the undo and restore commands. The window owns one and stays thin.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

#include "app/commands/NewImageDialog.h"
#include "gr/Bitmap32.h"

class QAction;
class QImage;
class QThread;
class QMainWindow;
class QMenu;

namespace layers {
class TDocument;
}

namespace app {


// The filters of the three file dialogs, as "Name|patterns|Name|patterns…" with the patterns
// separated by ';'.
extern const QString kOpenDialogFilter;
extern const QString kSaveDialogFilter;
extern const QString kOpenClipartDialogFilter;

// "Name|*.a;*.b|Other|*.c" as Qt's "Name (*.a *.b);;Other (*.c)". The names stay as they are:
// the dialog hides the appended pattern list, so the user sees exactly the given names.
QString QtFileFilter(const QString& filter);

// What one file dialog is asked.
struct TFileDialogSpec {
  QString Filter;     // in the "Name|patterns" form
  QString Directory;  // where it starts; empty: where it was last
  QString FileName;   // the name it proposes
  QString DefaultSuffix;
  bool Preview = false;  // shows the picture under the selection beside the list
};

// Everything the commands ask the user, so that tests can answer without a display.
class IFileCommandUI {
 public:
  virtual ~IFileCommandUI() = default;
  // The chosen file, or empty when cancelled.
  virtual QString OpenFileName(const TFileDialogSpec& spec) = 0;
  virtual QString SaveFileName(const TFileDialogSpec& spec) = 0;
  // The chosen folder, or empty when cancelled.
  virtual QString FolderName(const QString& caption) = 0;
  // The e-mail message: true for "Continue".
  virtual bool ContinueEmail() = 0;
  // Shows the new-image dialog modally; true for OK.
  virtual bool ExecNewProject(INewImageDialog& dialog) = 0;
  // Opens a web page in the default browser.
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// Qt's own dialogs and QDesktopServices.
class TQtFileCommandUI : public IFileCommandUI {
 public:
  explicit TQtFileCommandUI(QWidget* parent) : parent_(parent) {}
  QString OpenFileName(const TFileDialogSpec& spec) override;
  QString SaveFileName(const TFileDialogSpec& spec) override;
  QString FolderName(const QString& caption) override;
  bool ContinueEmail() override;
  bool ExecNewProject(INewImageDialog& dialog) override;
  bool OpenUrl(const QUrl& url) override;

 private:
  QWidget* parent_;
};

// The picture of a file scaled to fit a square of side pixels (never enlarged); a null image when
// the file is no picture the program reads.
QImage PicturePreview(const QString& fileName, int side);

// A picture as a bitmap with straight alpha (B, G, R, A bytes).
gr::TBitmap32 BitmapFromImage(const QImage& image);

// Writes a one-page PDF holding the bitmap, the page the picture's size at 96 pixels per inch;
// raises "Failed to write file: <name>" when the file cannot be written.
void SavePdfFile(const gr::TBitmap32& bitmap, const QString& fileName);

class TFileCommands : public QObject {
  Q_OBJECT
 public:
  TFileCommands(QMainWindow* window, layers::TDocument& document);
  ~TFileCommands() override;

  // Runs each command when the action of its name is triggered. Errors of a command are shown
  // with the application title.
  void Connect(const std::function<QAction*(const QString&)>& action);

  // nullptr puts Qt's dialogs back. The caller keeps ownership.
  void SetUI(IFileCommandUI* ui);
  IFileCommandUI& UI() { return *FUI; }
  // Where clip art and templates are looked for; the program's folder unless a test says.
  void SetApplicationFolder(const QString& folder) { FApplicationFolder = folder; }
  // The registered new-image dialog; raises when the program registered none.
  INewImageDialog& NewProjectDialog();

  // Before the document is replaced or the window closes: asks "Save changes to …?" when the
  // document is modified. False when the user cancels (or cancels the Save As it leads to, or
  // the save fails): a save it starts is waited for.
  bool SaveChangesFirst();

  // Saving and opening picture and project files read and write on a worker thread; the
  // document is busy from the start until the end has been handled here (on this thread).
  bool Busy() const { return FJob != nullptr; }
  // What is being done ("Saving NAME…", "Opening NAME…"), empty when not busy.
  QString BusyMessage() const;
  // Waits until no file is being read or written, keeping the window painted meanwhile.
  void WaitForFile();
  // Told of the start (with the message) and of the end (with an empty message) of the work.
  std::function<void(const QString& message)> OnBusyChanged;
  // Opens a picture or project file as the document, read on the worker; a missing file does
  // nothing, an unreadable one shows the reader's error and leaves the document as it was.
  void OpenFile(const QString& fileName);
  void FileNew();
  void FileOpen();
  void FileSave();
  // True when a file was chosen and written. A name without a writer raises "Unknown file type"
  // and leaves the document's name as it was.
  bool FileSaveAs();
  // Like the document's own, and writes ".pdf" names as PDF; a name that no writer takes
  // (a container or an unknown extension) raises "Unknown file type" instead of writing nothing.
  // Pictures and projects are written on the worker: a failure is shown when it ends and keeps
  // the document modified; the old file stays as it was. A given name becomes the document's
  // once it was written.
  void SaveDocument(const QString& fileName);
  void RebuildRecentMenu();
  void RecentFileClick(QAction* item);
  void PasteImage(bool asNew);
  // Opens the first picture as the document when asNew or when there is no document, else
  // inserts every picture as a layer. Files of unknown type are skipped.
  void DropFiles(const QStringList& files, bool asNew);
  void InsertClipart();
  void FileEmail();
  void TemplatesImport();
  void CaptureBrowse();

  // The items of the recent-files slot, in menu order (none when the window has no File menu).
  QList<QAction*> RecentItems() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* FileMenu() const;
  QString ChooseOpenFile();
  struct TJob;
  // Runs work on the worker; done gets the error text (empty on success) back on this thread.
  void StartJob(const QString& message, std::function<void()> work, std::function<void(const QString&)> done);
  void FinishJob();

  QMainWindow* FWindow;
  layers::TDocument& FDocument;
  std::unique_ptr<TQtFileCommandUI> FQtUI;
  IFileCommandUI* FUI;
  INewImageDialog* FNewProjectDialog = nullptr;  // a child of the window
  QString FApplicationFolder;
  // What the open and save dialogs keep from one use to the next.
  QString FOpenDirectory, FOpenFileName;
  QString FSaveFileName;
  std::shared_ptr<TJob> FJob;
  QThread* FJobThread = nullptr;
};

}  // namespace app
