#pragma once
// Version record, application paths and title, and the small routines every part of the
// program uses: message boxes, special folders, clamping, file-name lists.
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

namespace app {

struct TVersion {
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// Both come from the build's project version (6.x.y.z); the program carries no other.
const TVersion& FileVersion();
const TVersion& ProductVersion();

// "Mugwright 6": product name and the product version's major number; caption of the main
// window and of every message box.
const QString& ApplicationTitle();
// Folder of the running program, with a trailing '/'.
const QString& ApplicationFolder();
// The user's documents folder with "QVP/" appended (the documents folder is created if missing),
// looked up once.
const QString& DocumentsFolder();
QString FindDocumentsFolder();  // the same, looked up now

// Full path of the running program file (from /proc/self/exe, so no application object is needed).
QString ProgramFilePath();

// Path of a special folder without a trailing '/', created when missing. Documents, pictures,
// music, movies, desktop and downloads honour the XDG_*_DIR variable of the same name first.
QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder);
// Special folder (not created) + '/' + subFolder + '/'; with an empty subFolder just one '/'.
QString GetSpecialFolder(QStandardPaths::StandardLocation folder, const QString& subFolder);

int Clamp(int value, int minimum, int maximum);

// A list entry that remembers where its text came from.
struct TListItem {
  QString Text;
  int Index = 0;
};
using TItemList = std::vector<TListItem>;

// Clears items and adds the bare file name of each path with the path's index.
void FillFileNames(const QStringList& paths, TItemList& items);

// Message-box style flags and results, with the values the rest of the program passes around.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x02;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_RETRYCANCEL = 0x05;
// Save (IDYES), Discard (IDNO) and Cancel (IDCANCEL).
inline constexpr unsigned MB_SAVEDISCARDCANCEL = 0x06;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Where message boxes go. The program shows real ones; tests install a recorder.
class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Returns the button pressed (IDOK, IDYES, ...).
  virtual int Show(const QString& caption, const QString& text, unsigned flags) = 0;
};

// QMessageBox owned by the active window; needs a QApplication.
class TQtMessageBoxes : public IMessageBoxes {
 public:
  int Show(const QString& caption, const QString& text, unsigned flags) override;
};

// Records every box and answers from a queue of results; when the queue is empty it answers
// IDOK for boxes without a Yes button and IDNO (Discard) otherwise.
class TRecordingMessageBoxes : public IMessageBoxes {
 public:
  struct TRecord {
    QString Caption;
    QString Text;
    unsigned Flags = 0;
  };
  int Show(const QString& caption, const QString& text, unsigned flags) override;

  std::vector<TRecord> Records;
  std::deque<int> Answers;
};

// Installs the implementation used from now on (nullptr restores the Qt one); returns the
// previous one. The caller keeps ownership.
IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes);

// Every box has the application title as caption.
int ShowMessageBox(const QString& text, unsigned flags);
// A box with a caption of its own.
int ShowMessageBox(const QString& caption, const QString& text, unsigned flags);
void ShowWarning(const QString& text);
void ShowError(const QString& text);
void ShowInformation(const QString& text);
// Yes and No buttons with the given icon flags; true only when Yes is pressed.
bool AskYesNo(const QString& text, unsigned iconFlags = MB_ICONQUESTION);

// The wait cursor over the whole application for as long as it lives, so that work that throws
// still gives it back.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

}  // namespace app
