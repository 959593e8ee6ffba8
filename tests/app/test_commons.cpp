/*
 * Checks a set of helper functions: version and title, the program's folder, clamping, file-name
 * lists, user folders and message boxes. The folder tests use the AppTest fixture because those
 * helpers read the XDG directories from the environment and may create folders on disk. The
 * message box test installs a recorder, sends a series of messages through it, puts the earlier
 * handler back and then compares caption, text and flags.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "TestEnv.h"
#include "app/Commons.h"

using namespace app;

TEST(Commons, VersionAndTitleComeFromTheBuild) {
  EXPECT_EQ(FileVersion().Major, 6);
  EXPECT_EQ(ApplicationTitle(), QStringLiteral("Mugwright %1").arg(FileVersion().Major));
  EXPECT_EQ(ProductVersion().Minor, FileVersion().Minor);
  EXPECT_EQ(ProductVersion().Build, FileVersion().Build);
}

TEST(Commons, ApplicationFolderIsTheProgramsFolder) {
  EXPECT_EQ(ApplicationFolder(), QFileInfo(ProgramFilePath()).absolutePath() + "/");
  EXPECT_TRUE(QFileInfo(ProgramFilePath()).isExecutable());
  EXPECT_EQ(QFileInfo(ProgramFilePath()).fileName(), "test_app");
}

TEST(Commons, ClampKeepsTheRange) {
  // Each row is value, low, high and expected result. Both bounds belong to the range, so 0 and 10
  // come back unchanged.
  const int cases[][4] = {{5, 0, 10, 5}, {-1, 0, 10, 0}, {11, 0, 10, 10}, {0, 0, 10, 0}, {10, 0, 10, 10},
                          {-50, -20, -10, -20}};
  for (const auto& c : cases) EXPECT_EQ(Clamp(c[0], c[1], c[2]), c[3]) << c[0];
}

TEST(Commons, FillFileNamesKeepsTheIndexes) {
  // The old entry with index 9 must vanish: the list is rebuilt, not appended to.
  TItemList items = {{"old", 9}};
  FillFileNames({"/a/b/face.png", "/c/d e.qvp", "plain.jpg"}, items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Text, "face.png");
  EXPECT_EQ(items[1].Text, "d e.qvp");
  EXPECT_EQ(items[2].Text, "plain.jpg");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(items[i].Index, i);
  FillFileNames({}, items);
  EXPECT_TRUE(items.empty());
}

class Folders : public AppTest {};

TEST_F(Folders, DocumentsFolderComesFromTheUserDirectories) {
  // The fixture has pointed XDG_DOCUMENTS_DIR at a folder that does not exist yet.
  EXPECT_EQ(FindDocumentsFolder(), Path("documents") + "/QVP/");
  EXPECT_TRUE(QFileInfo(Path("documents")).isDir());
  EXPECT_FALSE(QFileInfo::exists(Path("documents/QVP")));
}

TEST_F(Folders, SpecialFolders) {
  qputenv("XDG_PICTURES_DIR", QFile::encodeName(Path("pictures/")));
  EXPECT_EQ(GetSpecialFolder(QStandardPaths::PicturesLocation, "Capture"), Path("pictures") + "/Capture/");
  EXPECT_EQ(GetSpecialFolder(QStandardPaths::PicturesLocation, ""), Path("pictures") + "/");
  // GetSpecialFolder just builds the path; GetSpecialFolderPath below also creates the directory,
  // so this check has to come first.
  EXPECT_FALSE(QFileInfo::exists(Path("pictures")));
  EXPECT_EQ(GetSpecialFolderPath(QStandardPaths::PicturesLocation), Path("pictures"));
  EXPECT_TRUE(QFileInfo(Path("pictures")).isDir());
  qunsetenv("XDG_PICTURES_DIR");
}

TEST(MessageBoxes, AlwaysTheTitleAsCaptionAndTheStyleFlags) {
  TRecordingMessageBoxes boxes;
  IMessageBoxes* previous = SetMessageBoxes(&boxes);
  ShowWarning("w");
  ShowError("e");
  ShowInformation("i");
  EXPECT_EQ(ShowMessageBox("m", MB_OKCANCEL | MB_ICONQUESTION), IDOK);
  EXPECT_FALSE(AskYesNo("unanswered"));
  boxes.Answers = {IDYES, IDNO, IDCANCEL};
  EXPECT_TRUE(AskYesNo("yes", MB_ICONWARNING));
  EXPECT_FALSE(AskYesNo("no"));
  EXPECT_EQ(ShowMessageBox("c", MB_YESNOCANCEL), IDCANCEL);
  // The recorder is a local object and a failed ASSERT_EQ leaves the test early, so the earlier
  // handler goes back first.
  SetMessageBoxes(previous);

  // 0x34 is MB_YESNO (4) with MB_ICONWARNING (0x30).
  const std::pair<const char*, unsigned> want[] = {
      {"w", 0x30}, {"e", 0x10}, {"i", 0x40}, {"m", 0x21}, {"unanswered", 0x24}, {"yes", 0x34}, {"no", 0x24},
      {"c", 0x03}};
  ASSERT_EQ(boxes.Records.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(boxes.Records[i].Caption, "Mugwright 6");
    EXPECT_EQ(boxes.Records[i].Text, want[i].first);
    EXPECT_EQ(boxes.Records[i].Flags, want[i].second) << want[i].first;
  }
}
