/*
 * Tests drive the main window's commands here without a person at the dialogs. A test queues
 * answers in the fake UI, triggers a command, then reads back what was asked, which boxes appeared
 * and which files were written. The fixture's constructor installs the message box recorder and
 * the fake UI before the window is shown. Answers must be queued before the command that uses them
 * is triggered, because the fake replies at once and never waits.
 */
#pragma once
// The real main window with the file commands' dialogs answered from queues, message boxes
// recorded, and fresh user folders for every test.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QMenu>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "UserFolders.h"

#include "app/Commons.h"
#include "app/window/ViewDecorations.h"
#include "layers/Document.h"
#include "app/commands/FileCommands.h"
#include "app/Options.h"
#include "dialogs/dlgNewProject.h"
#include "app/window/frmMain.h"
#include "gr/Bitmap32.h"
#include "storage/_GR32.h"

// A file's bytes, empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes the bytes, making the folder; the test fails when the file cannot be written.
inline void WriteAll(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // QVERIFY returns from this helper only, so the calling test goes on after a failure unless it
  // checks for one.
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(data);
}

class TFakeFileCommandUI : public app::IFileCommandUI {
 public:
  QString OpenFileName(const app::TFileDialogSpec& spec) override {
    OpenAsked.push_back(spec);
    return Next(OpenAnswers);
  }
  QString SaveFileName(const app::TFileDialogSpec& spec) override {
    SaveAsked.push_back(spec);
    return Next(SaveAnswers);
  }
  QString FolderName(const QString& caption) override {
    FolderAsked.push_back(caption);
    return Next(FolderAnswers);
  }
  bool ContinueEmail() override {
    ++EmailAsked;
    return EmailContinue;
  }
  bool ExecNewProject(app::INewImageDialog& dialog) override {
    ++NewProjectAsked;
    // The reference cast throws std::bad_cast if the dialog is of another type; with no callback
    // set, the cast is never tried.
    if (FillNewProject) FillNewProject(dynamic_cast<dialogs::TNewProjectDialog&>(dialog));
    return NewProjectOK;
  }
  bool OpenUrl(const QUrl& url) override {
    Urls.push_back(url);
    return true;
  }

  std::deque<QString> OpenAnswers, SaveAnswers, FolderAnswers;  // empty or "" cancels
  std::vector<app::TFileDialogSpec> OpenAsked, SaveAsked;
  std::vector<QString> FolderAsked;
  bool EmailContinue = true;
  int EmailAsked = 0;
  bool NewProjectOK = true;
  int NewProjectAsked = 0;
  std::function<void(dialogs::TNewProjectDialog&)> FillNewProject;
  std::vector<QUrl> Urls;

 private:
  // Takes answers in order, one per request: with "a.png" queued, the first call returns it and
  // the second returns a null string.
  static QString Next(std::deque<QString>& answers) {
    if (answers.empty()) return QString();
    QString a = answers.front();
    answers.pop_front();
    return a;
  }
};

// One window per test with everything it touches kept in a temporary folder.
class TFileCommandsFixture {
 public:
  TFileCommandsFixture() {
    // The options are global, so values left by an earlier test would otherwise carry over into
    // this window.
    app::AppOptions = app::TOptions{};
    // Installed before the window is made, so boxes raised during its construction can be recorded
    // too.
    previous_ = app::SetMessageBoxes(&Boxes);
    Window = std::make_unique<app::TVantor>();
    Commands().SetUI(&UI);
    Commands().SetApplicationFolder(Path(QStringLiteral("program/")));
    Window->resize(800, 600);
    Window->show();
    QCoreApplication::processEvents();
  }
  ~TFileCommandsFixture() {
    // The window goes first, while the recorder is still installed and the fake UI it was given
    // still exists.
    Window.reset();
    app::SetMessageBoxes(previous_);
  }

  app::TFileCommands& Commands() { return Window->FileCommands(); }
  layers::TDocument& Doc() { return Window->Document(); }
  app::TViewDecorations& View() { return Window->Decorations(); }
  QString Path(const QString& relative) const { return Folders.Path(relative); }

  // A picture file of one colour; its folder is made.
  QString Picture(const QString& name, int w, int h, gr::TColor32 c) {
    const QString path = Path(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    gr::TBitmap32 b(w, h);
    b.Clear(c);
    storage::SaveToImageFile(b, QFile::encodeName(path).toStdString());
    return path;
  }

  QStringList RecentCaptions() {
    QStringList out;
    for (QAction* a : Commands().RecentItems()) out << a->text();
    return out;
  }

  QStringList BoxTexts() const {
    QStringList out;
    for (const auto& r : Boxes.Records) out << r.Text;
    return out;
  }

  // Members are destroyed in reverse order, so the folders, declared first, outlast the boxes, the
  // UI and the window.
  TScopedUserFolders Folders;
  app::TRecordingMessageBoxes Boxes;
  TFakeFileCommandUI UI;
  std::unique_ptr<app::TVantor> Window;

 private:
  app::IMessageBoxes* previous_ = nullptr;
};
