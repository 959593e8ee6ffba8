/*
 * Checks the registration of the program with a freedesktop.org desktop: the quoting of the Exec
 * line, the desktop entries and MIME package written below DataHome, and the caches built from
 * them. The tests call the registration functions and compare whole files with literal text. Some
 * also hand the result to gio or desktop-file-validate, and a missing tool fails those tests,
 * because RunTool then returns -1 where 0 is expected.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include "TestEnv.h"
#include "app/Commons.h"
#include "app/_Shell.h"

using namespace app;

namespace {

// Runs a tool and returns its exit code, or -1 when it is not installed.
int RunTool(const QString& tool, const QStringList& args, QByteArray* output = nullptr) {
  QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return -1;
  QProcess process;
  // Error text is merged into the normal output, so the caller can show it when an expectation
  // fails.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, args);
  // The exit code means something only once the process has ended, so this waits for up to 30
  // seconds.
  process.waitForFinished(30000);
  if (output) *output = process.readAll();
  return process.exitCode();
}

QString ExecFor(const QString& program) { return QStringLiteral("Exec=") + DesktopExecLine(program) + "\n"; }

}  // namespace

class Shell : public AppTest {};

TEST_F(Shell, ExecLineQuotesEveryReservedCharacter) {
  // Quoted-argument escapes (\" \` \$ \\), %% for a literal percent, then the file's own
  // string escapes double every backslash.
  EXPECT_EQ(DesktopExecLine("/opt/mw/mugwright"), "\"/opt/mw/mugwright\" %f");
  // A quote first gets one backslash, which the file's string escapes then double, so two stand
  // before it; a single backslash ends up as four. The spaces need nothing, as the whole argument
  // is quoted.
  EXPECT_EQ(DesktopExecLine("/a b/c\"d/$HOME/e\\f/`g`/h%f/mw"),
            "\"/a b/c\\\\\"d/\\\\$HOME/e\\\\\\\\f/\\\\`g\\\\`/h%%f/mw\" %f");
  // Newline and tab are string escapes of the file itself, so they get one backslash that is not
  // doubled.
  EXPECT_EQ(DesktopExecLine("/x\ny\tz/mw"), "\"/x\\ny\\tz/mw\" %f");
}

TEST_F(Shell, DesktopLauncherGetsTheProgramPathBack) {
  // A launcher that follows the format must run exactly our program with exactly the file.
  const QString folder = Path("a b\"c$HOME\\d`e'f;g&h");
  // The folder name mixes the reserved characters with others that a shell would act on, such as
  // the semicolon and the ampersand.
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString program = folder + "/mugwright";
  const QString report = Path("report.txt");
  // The script writes its own path and its arguments, one per line, to a temporary file and then
  // renames it. The polling test therefore never reads a half-written report.
  WriteAll(program, QByteArray("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"") + QFile::encodeName(report) +
                        ".tmp\" && mv \"" + QFile::encodeName(report) + ".tmp\" \"" + QFile::encodeName(report) +
                        "\"\n");
  QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString entry = Path("probe.desktop");
  WriteAll(entry, ("[Desktop Entry]\nType=Application\nName=Probe\n" + ExecFor(program)).toUtf8());

  // The space would split the name and $1 would be expanded if the path passed through a shell
  // unquoted.
  const QString picture = Path("my picture $1.png");
  QByteArray output;
  ASSERT_EQ(RunTool("gio", {"launch", entry, picture}, &output), 0) << output.constData();
  // The launcher may return before the program has written its report, so the loop below polls for
  // up to 10 seconds.
  QElapsedTimer timer;
  timer.start();
  while (!QFileInfo::exists(report) && timer.elapsed() < 10000) QThread::msleep(20);
  // Exactly two lines are expected; a split or extra argument would add more.
  EXPECT_EQ(QString::fromUtf8(ReadAll(report)), program + "\n" + picture + "\n");
}

TEST_F(Shell, ProjectTypeFiles) {
  // The first flag asks for the project type, the second for the Caricaturize verb.
  RegisterShellExtensions(true, false);
  EXPECT_EQ(QString::fromUtf8(ReadAll(DataHome() + "/mime/packages/QVP.Project.xml")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "    <mime-type type=\"application/x-qvp-project\">\n"
            "        <comment>Pellamy Project</comment>\n"
            "        <glob pattern=\"*.qvp\"/>\n"
            "    </mime-type>\n"
            "</mime-info>\n");
  // The expected text below inserts the program path unescaped, which is right only if the path
  // has no character that needs escaping.
  ASSERT_FALSE(ProgramFilePath().contains(QRegularExpression("[\"`$\\\\% ]")));
  EXPECT_EQ(QString::fromUtf8(ReadAll(DataHome() + "/applications/QVP.Project.desktop")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Mugwright 6\n"
            "Comment=Pellamy Project\n"
            "Exec=\"" + ProgramFilePath() + "\" %f\n"
            "MimeType=application/x-qvp-project;\n"
            "NoDisplay=true\n");
  EXPECT_FALSE(QFileInfo::exists(DataHome() + "/applications/Mugwright.Caricaturize.desktop"));
  // The MIME cache was rebuilt, so the system now knows the type.
  EXPECT_TRUE(QFileInfo::exists(DataHome() + "/mime/application/x-qvp-project.xml"));
  EXPECT_EQ(RunTool("desktop-file-validate", {DataHome() + "/applications/QVP.Project.desktop"}), 0);
}

TEST_F(Shell, CaricaturizeActionOnThePictureTypes) {
  RegisterShellExtensions(false, true);
  const QString path = DataHome() + "/applications/Mugwright.Caricaturize.desktop";
  // The entry and its action carry the same command, so the line is used twice in the expected
  // text.
  const QString exec = "Exec=\"" + ProgramFilePath() + "\" %f\n";
  EXPECT_EQ(QString::fromUtf8(ReadAll(path)),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Caricaturize\n" + exec +
            "MimeType=image/bmp;image/gif;image/png;image/jpeg;\n"
            "Actions=Caricaturize;\n"
            "NoDisplay=true\n"
            "\n"
            "[Desktop Action Caricaturize]\n"
            "Name=Caricaturize\n" + exec);
  EXPECT_FALSE(QFileInfo::exists(DataHome() + "/mime/packages/QVP.Project.xml"));
  QByteArray output;
  EXPECT_EQ(RunTool("desktop-file-validate", {path}, &output), 0) << output.constData();
  // The cache must already name the entry for PNG, so registration has to rebuild it after writing
  // the file.
  EXPECT_TRUE(ReadAll(DataHome() + "/applications/mimeinfo.cache").contains("image/png=Mugwright.Caricaturize.desktop"));
}

TEST_F(Shell, VerbKeepsTypesListedBeforeAndIgnoresUnknownExtensions) {
  const QString path = DataHome() + "/applications/Mugwright.Caricaturize.desktop";
  // The existing list lacks the closing semicolon, and the action group has a MimeType line of its
  // own that must not be mistaken for the entry's.
  WriteAll(path, "[Desktop Entry]\nMimeType=image/tiff;image/png\n[Desktop Action Caricaturize]\nMimeType=x/y;\n");
  // PNG is already listed and must not appear twice, GIF is appended, and the unknown extension
  // adds nothing.
  AddShellVerb(".png", "Caricaturize");
  AddShellVerb(".gif", "Caricaturize");
  AddShellVerb(".nosuchextension", "Caricaturize");
  EXPECT_TRUE(ReadAll(path).contains("\nMimeType=image/tiff;image/png;image/gif;\n"));
  EXPECT_FALSE(ReadAll(path).contains("x/y"));

  QFile::remove(path);
  // With no type to add, the file must not even be created.
  AddShellVerb(".nosuchextension", "Caricaturize");
  EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(Shell, UnwritableDataFolderIsSwallowed) {
  // A plain file at this path makes it impossible to create any folder below it.
  WriteAll(DataHome(), "a file where the folder should be");
  InstallShellExtensions();
  // The obstacle must still be there: failing quietly doesn't mean replacing the file.
  EXPECT_TRUE(QFileInfo(DataHome()).isFile());
}
