/*
 * Works out the program's version, title and folders, and sends message boxes through one
 * replaceable object. The title, program folder and documents folder sit in function-local
 * statics, so the first call fixes them for the life of the process. Special folders share one
 * lookup, and only one of the two public variants creates the folder on disk. The message helpers
 * funnel into ShowMessageBox, which calls whatever object currentMessageBoxes points to, so
 * SetMessageBoxes redirects them all at once.
 */
#include "app/Commons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <system_error>

namespace app {

const TVersion& FileVersion() {
  static const TVersion version{MW_VERSION_MAJOR, MW_VERSION_MINOR, MW_VERSION_RELEASE, MW_VERSION_BUILD};
  return version;
}

const TVersion& ProductVersion() { return FileVersion(); }

const QString& ApplicationTitle() {
  static const QString title = QString::asprintf("%s %d", "Mugwright", ProductVersion().Major);
  return title;
}

QString ProgramFilePath() {
  // The error_code overload keeps a failed read of the link from throwing. The fallback needs an
  // application object; with neither source the result is an empty string.
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) return QFile::decodeName(exe.c_str());
  return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

const QString& ApplicationFolder() {
  static const QString folder = QFileInfo(ProgramFilePath()).absolutePath() + QLatin1Char('/');
  return folder;
}

QString FindDocumentsFolder() {
  QString documents = GetSpecialFolderPath(QStandardPaths::DocumentsLocation);
  // Without a documents folder the result is the relative "QVP/", which depends on the working
  // directory. Only the documents folder itself is created here, not QVP inside it.
  return documents.isEmpty() ? QStringLiteral("QVP/") : documents + QStringLiteral("/QVP/");
}

const QString& DocumentsFolder() {
  // A later change of the environment is not seen here; FindDocumentsFolder looks again.
  static const QString folder = FindDocumentsFolder();
  return folder;
}

namespace {

const char* UserDirVariable(QStandardPaths::StandardLocation folder) {
  switch (folder) {
    case QStandardPaths::DocumentsLocation: return "XDG_DOCUMENTS_DIR";
    case QStandardPaths::PicturesLocation: return "XDG_PICTURES_DIR";
    case QStandardPaths::MusicLocation: return "XDG_MUSIC_DIR";
    case QStandardPaths::MoviesLocation: return "XDG_VIDEOS_DIR";
    case QStandardPaths::DesktopLocation: return "XDG_DESKTOP_DIR";
    case QStandardPaths::DownloadLocation: return "XDG_DOWNLOAD_DIR";
    default: return nullptr;
  }
}

QString SpecialFolderPath(QStandardPaths::StandardLocation folder) {
  QString path;
  if (const char* variable = UserDirVariable(folder)) {
    QString value = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, which is not absolute, so unset and relative
    // values such as "Pictures" both fall through to Qt's own location.
    if (QDir::isAbsolutePath(value)) path = value;
  }
  if (path.isEmpty()) path = QStandardPaths::writableLocation(folder);
  if (path.isEmpty()) return path;
  // Gives both callers one form: "/data//pics/" becomes "/data/pics".
  path = QDir::cleanPath(path);
  return path;
}

QString WithTrailingSlash(const QString& path) {
  return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

QString GetSpecialFolderPath(QStandardPaths::StandardLocation folder) {
  QString path = SpecialFolderPath(folder);
  if (!path.isEmpty()) QDir().mkpath(path);
  return path;
}

QString GetSpecialFolder(QStandardPaths::StandardLocation folder, const QString& subFolder) {
  // The inner call supplies the separator and the outer one the ending. "/data/pics" with "a"
  // gives "/data/pics/a/"; with an empty subFolder the text already ends in '/', so no second one
  // is added.
  return WithTrailingSlash(WithTrailingSlash(SpecialFolderPath(folder)) + subFolder);
}

// The lower bound is tested first and wins if the bounds are crossed: Clamp(5, 10, 3) returns 10.
int Clamp(int value, int minimum, int maximum) {
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

void FillFileNames(const QStringList& paths, TItemList& items) {
  items.clear();
  items.reserve(paths.size());
  for (int i = 0; i < paths.size(); ++i) items.push_back({QFileInfo(paths[i]).fileName(), i});
}

int TQtMessageBoxes::Show(const QString& caption, const QString& text, unsigned flags) {
  struct Button {
    QMessageBox::StandardButton button;
    int result;
  };
  // The row number is the button-set value in the low four bits of flags, so rows must stay in the
  // order of MB_OK to MB_SAVEDISCARDCANCEL. The order within a row decides which button
  // MB_DEFBUTTON2 and MB_DEFBUTTON3 select.
  static const std::vector<Button> kButtonSets[] = {
      {{QMessageBox::Ok, IDOK}},
      {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}},
      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}},
      {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}},
      {{QMessageBox::Save, IDYES}, {QMessageBox::Discard, IDNO}, {QMessageBox::Cancel, IDCANCEL}},
  };
  unsigned set = flags & 0x0F;
  const std::vector<Button>& buttons = kButtonSets[set < std::size(kButtonSets) ? set : 0];

  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(caption);
  box.setTextFormat(Qt::PlainText);  // texts carry file names, never markup
  box.setText(text);
  // The icon is a number in these four bits, not a set of independent bits: MB_ICONWARNING (0x30)
  // equals error and question combined, so it has to be compared whole.
  switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  QMessageBox::StandardButtons standard;
  for (const Button& b : buttons) standard |= b.button;
  box.setStandardButtons(standard);
  // MB_YESNO | MB_DEFBUTTON2 is 0x104: set 4, index 1, so No is the default. An index beyond the
  // row falls back to its first button. The standard buttons must already be in the box, because
  // setDefaultButton looks the button up there.
  size_t defaultIndex = (flags >> 8) & 0x0F;
  box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0].button);

  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (const Button& b : buttons)
    if (clicked && clicked == box.button(b.button)) return b.result;
  // Reached when no button of the set was clicked. Even a Yes/No box can therefore return
  // IDCANCEL, which AskYesNo reads as false.
  return IDCANCEL;
}

int TRecordingMessageBoxes::Show(const QString& caption, const QString& text, unsigned flags) {
  Records.push_back({caption, text, flags});
  if (!Answers.empty()) {
    int answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // Masking leaves icon and default-button bits out of the choice: 0x124 is still MB_YESNO and
  // answers IDNO.
  unsigned set = flags & 0x0F;
  return set == MB_YESNO || set == MB_YESNOCANCEL || set == MB_SAVEDISCARDCANCEL ? IDNO : IDOK;
}

namespace {
TQtMessageBoxes qtMessageBoxes;
// Never null, so callers use it unchecked. It does not own its target: an installed object must
// live until another one replaces it.
IMessageBoxes* currentMessageBoxes = &qtMessageBoxes;
}  // namespace

IMessageBoxes* SetMessageBoxes(IMessageBoxes* boxes) {
  IMessageBoxes* previous = currentMessageBoxes;
  currentMessageBoxes = boxes ? boxes : &qtMessageBoxes;
  return previous;
}

int ShowMessageBox(const QString& text, unsigned flags) {
  return currentMessageBoxes->Show(ApplicationTitle(), text, flags);
}

int ShowMessageBox(const QString& caption, const QString& text, unsigned flags) {
  return currentMessageBoxes->Show(caption, text, flags);
}

void ShowWarning(const QString& text) { ShowMessageBox(text, MB_OK | MB_ICONWARNING); }
void ShowError(const QString& text) { ShowMessageBox(text, MB_OK | MB_ICONERROR); }
void ShowInformation(const QString& text) { ShowMessageBox(text, MB_OK | MB_ICONINFORMATION); }

bool AskYesNo(const QString& text, unsigned iconFlags) {
  // Masking stops iconFlags from changing the button set, while a default-button flag still
  // passes: 0x130 becomes 0x134.
  return ShowMessageBox(text, MB_YESNO | (iconFlags & ~0x0Fu)) == IDYES;
}

// Qt stacks override cursors, so nested instances work as long as each constructor is matched by
// one restore.
TBusyCursor::TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
TBusyCursor::~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace app
