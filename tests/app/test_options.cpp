/*
 * Checks how the recent files list and the program's options behave in memory and on disk. The
 * tests change the shared AppOptions object, call the list helpers or SaveOptions and LoadOptions,
 * and compare the object, the INI text or the recorded writes with literal values. Round-trip
 * tests reset AppOptions between saving and loading, so a matching value must have come from the
 * file. The last tests follow a save into the desktop registrations that it also renews.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

#include "TestEnv.h"
#include "app/Options.h"
#include "app/_Shell.h"

using namespace app;

namespace {

// Entry 0 comes first. Used directly as the list, that makes 0 the top entry; fed to AddRecentFile
// one by one, it makes 0 the oldest.
QStringList Numbered(int count) {
  QStringList files;
  for (int i = 0; i < count; ++i) files << QStringLiteral("/pictures/%1.png").arg(i);
  return files;
}

// Remembers every write in order, with its kind.
class RecordingKey : public ISettingsKey {
 public:
  // The variant keeps the kind as well as the value, so the integer 1 and the text "1" compare as
  // different writes.
  struct Write {
    QString name;
    std::variant<QString, int> value;
    bool operator==(const Write&) const = default;
  };
  // Both reads report a missing value, so the key looks empty and a test sees nothing but the
  // writes.
  std::optional<QString> ReadString(const QString&) const override { return std::nullopt; }
  std::optional<int> ReadInteger(const QString&) const override { return std::nullopt; }
  void WriteString(const QString& name, const QString& value) override { writes.push_back({name, value}); }
  void WriteInteger(const QString& name, int value) override { writes.push_back({name, value}); }
  std::vector<Write> writes;
};

}  // namespace

class RecentFiles : public AppTest {};

TEST_F(RecentFiles, NinthDistinctPathDropsTheOldest) {
  // Each new path goes to the front, so after 0 to 8 the list would run 8, 7, ... 0; the limit of
  // eight cuts off 0.
  for (const QString& file : Numbered(9)) AddRecentFile(file);
  QStringList want;
  for (int i = 8; i >= 1; --i) want << QStringLiteral("/pictures/%1.png").arg(i);
  EXPECT_EQ(AppOptions.RecentFiles, want);
}

TEST_F(RecentFiles, KnownPathMovesToTheTop) {
  // The list is filled directly, which leaves 0 at the top and 5 at index 5.
  AppOptions.RecentFiles = Numbered(8);
  // Entry 5 moves to index 0, entries 0 to 4 slide down by one, and 6 and 7 keep their places.
  AddRecentFile(QStringLiteral("/pictures/5.png"));
  EXPECT_EQ(AppOptions.RecentFiles,
            QStringList({"/pictures/5.png", "/pictures/0.png", "/pictures/1.png", "/pictures/2.png",
                         "/pictures/3.png", "/pictures/4.png", "/pictures/6.png", "/pictures/7.png"}));
  // Adding the path that is already on top must neither duplicate it nor push another one out.
  AddRecentFile(QStringLiteral("/pictures/5.png"));
  EXPECT_EQ(AppOptions.RecentFiles.size(), 8);
  EXPECT_EQ(AppOptions.RecentFiles[0], "/pictures/5.png");
  EXPECT_EQ(AppOptions.RecentFiles[1], "/pictures/0.png");
}

TEST_F(RecentFiles, LetterCaseMakesADifferentEntry) {
  AddRecentFile(QStringLiteral("/Pictures/Face.png"));
  AddRecentFile(QStringLiteral("/pictures/face.png"));
  EXPECT_EQ(AppOptions.RecentFiles, QStringList({"/pictures/face.png", "/Pictures/Face.png"}));
  // The first path added has been pushed down to index 1; -1 means that no entry matches exactly.
  EXPECT_EQ(IndexOfRecentFile(QStringLiteral("/Pictures/Face.png")), 1);
  EXPECT_EQ(IndexOfRecentFile(QStringLiteral("/PICTURES/FACE.PNG")), -1);
}

TEST_F(RecentFiles, StoredTextSplitsAtEverySeparator) {
  struct Case {
    const char* stored;
    QStringList want;
  };
  // A separator ends an entry, and text after the last one counts only if it isn't empty. So "a|b"
  // and "a|b|" both give two entries, "|" gives one empty entry and "" gives none. Of ten stored
  // entries the first eight are kept.
  const Case cases[] = {
      {"a|b|", {"a", "b"}},
      {"a||b|", {"a", "", "b"}},
      {"a|b", {"a", "b"}},
      {"", {}},
      {"|", {""}},
      {"1|2|3|4|5|6|7|8|9|10|", {"1", "2", "3", "4", "5", "6", "7", "8"}},  // edited by hand
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecentFilesFromString(QString::fromUtf8(c.stored)), c.want) << c.stored;
  }
  // The writer puts a separator after each entry, the last included, so an empty entry shows up as
  // two separators in a row and survives reading back.
  EXPECT_EQ(RecentFilesToString({"/a b/c.png", "", "/d.qvp"}), "/a b/c.png||/d.qvp|");
  EXPECT_EQ(RecentFilesToString({}), "");
}

class Settings : public AppTest {};

TEST_F(Settings, MissingFileKeepsDefaultsAndIsNotCreated) {
  AppOptions.AlphaBody = 99;  // LoadOptions must leave values alone when there is nothing to read
  LoadOptions();
  EXPECT_EQ(AppOptions.AlphaBody, 99);
  EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()));
  // The folder is checked too, because merely looking for settings must not leave an empty
  // directory behind.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(SettingsFilePath()).absolutePath()));

  // A fresh object is needed here, since AlphaBody in AppOptions was changed to 99 above.
  TOptions defaults;
  EXPECT_EQ(defaults.AutoResize, "off");
  EXPECT_EQ(defaults.AutoResizeMode(), TAutoResize::Off);
  EXPECT_TRUE(defaults.RecentFiles.isEmpty());
  EXPECT_TRUE(defaults.UpdatesCheckAtStartup);
  EXPECT_TRUE(defaults.ShellCaricaturize);
  EXPECT_TRUE(defaults.ShellQVP);
  EXPECT_TRUE(defaults.UIShowToolTip);
  EXPECT_TRUE(defaults.UIStandartPanel);
  EXPECT_FALSE(defaults.UIAnimatePanel);
  EXPECT_EQ(defaults.UIAnimationEffect, "[ RANDOM ] - Random selection");
  EXPECT_EQ(defaults.AlphaBody, 8);
  EXPECT_EQ(defaults.AlphaFace, 15);
}

TEST_F(Settings, LocationMirrorsTheKey) {
  EXPECT_EQ(SettingsFilePath(), Path("config/Orrinack/Vantor/6.ini"));
  // The XDG rules say that a relative path in this variable is to be ignored, so the location
  // falls back to .config in the home folder.
  qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
  EXPECT_EQ(SettingsFilePath(), QDir::homePath() + "/.config/Orrinack/Vantor/6.ini");
}

TEST_F(Settings, WritesInTheirOrderAndKinds) {
  TOptions options;
  options.RecentFiles = {"/x.png", "/y.qvp"};
  options.UIAnimatePanel = true;
  options.ShellQVP = false;
  using W = RecordingKey::Write;
  // These seven writes belong to both kinds of save. The order matters, as the vectors are
  // compared element by element.
  const std::vector<W> everySave = {
      {"MRUList", QString("/x.png|/y.qvp|")}, {"UI.StandartPanel", 1}, {"UI.AnimatePanel", 1},
      {"UI.ShowToolTip", 1}, {"UI.AnimationEffect", QString("[ RANDOM ] - Random selection")},
      {"Alpha.Body", 8}, {"Alpha.Face", 15}};
  // A full save puts these four in front of the common seven, with ShellQVP = false arriving as
  // the integer 0.
  std::vector<W> full = {{"AutoResize", QString("off")}, {"Updates.CheckAtStartup", 1},
                         {"Shell.Caricaturize", 1}, {"Shell.QVP", 0}};
  full.insert(full.end(), everySave.begin(), everySave.end());

  // Each call gets its own key, so the writes of the partial and the full save don't run together.
  RecordingKey partialKey, fullKey;
  WriteOptions(partialKey, options, false);
  WriteOptions(fullKey, options, true);
  EXPECT_EQ(partialKey.writes, everySave);
  EXPECT_EQ(fullKey.writes, full);
}

TEST_F(Settings, FileHoldsBooleansAsIntegers) {
  AppOptions.UIShowToolTip = false;
  AppOptions.RecentFiles = {"/home/me/a,b.png", "/x.qvp"};
  SaveOptions(true);
  // The raw text is compared, so this pins the format as well as the values. QSettings lists the
  // keys alphabetically, not in the order they were written, and quotes the MRUList value because
  // of the comma in its first path.
  QString text = QString::fromUtf8(ReadAll(SettingsFilePath()));
  EXPECT_EQ(text,
            "[General]\n"
            "Alpha.Body=8\n"
            "Alpha.Face=15\n"
            "AutoResize=off\n"
            "MRUList=\"/home/me/a,b.png|/x.qvp|\"\n"
            "Shell.Caricaturize=1\n"
            "Shell.QVP=1\n"
            "UI.AnimatePanel=0\n"
            "UI.AnimationEffect=[ RANDOM ] - Random selection\n"
            "UI.ShowToolTip=0\n"
            "UI.StandartPanel=1\n"
            "Updates.CheckAtStartup=1\n");

  // UIShowToolTip is true by default, so reading false afterwards proves that the stored 0 was
  // loaded.
  AppOptions = TOptions{};
  LoadOptions();
  EXPECT_FALSE(AppOptions.UIShowToolTip);
  EXPECT_EQ(AppOptions.RecentFiles, QStringList({"/home/me/a,b.png", "/x.qvp"}));
}

TEST_F(Settings, PartialSaveLeavesFullOnlyValuesAlone) {
  AppOptions.AutoResize = "on";
  SaveOptions(true);
  // The partial save below doesn't write AutoResize, so "prompt" never reaches the file and the
  // earlier "on" is loaded again. AlphaFace belongs to both kinds of save, so its 40 does get
  // through.
  AppOptions.AutoResize = "prompt";
  AppOptions.AlphaFace = 40;
  SaveOptions(false);
  AppOptions = TOptions{};
  LoadOptions();
  EXPECT_EQ(AppOptions.AutoResize, "on");
  EXPECT_EQ(AppOptions.AlphaFace, 40);
}

TEST_F(Settings, StoredValuesOverrideDefaults) {
  WriteAll(SettingsFilePath(),
           "[General]\n"
           "AutoResize=maybe\n"
           "MRUList=a||b|\n"
           "Updates.CheckAtStartup=0\n"
           "UI.AnimatePanel=2\n"      // any non-zero integer is true
           "UI.StandartPanel=-1\n"
           "Alpha.Body=abc\n"         // not an integer: the default stays
           "Alpha.Face= 30\n"
           "UI.AnimationEffect=Fade, slow\n"
           "[PrintOptions]\n"
           "Alpha.Body=77\n");
  LoadOptions();
  // The unknown text is kept as it was stored; only its translation into a mode falls back to
  // Prompt.
  EXPECT_EQ(AppOptions.AutoResize, "maybe");
  EXPECT_EQ(AppOptions.AutoResizeMode(), TAutoResize::Prompt);
  EXPECT_EQ(AppOptions.RecentFiles, QStringList({"a", "", "b"}));
  EXPECT_FALSE(AppOptions.UpdatesCheckAtStartup);
  EXPECT_TRUE(AppOptions.UIAnimatePanel);
  EXPECT_TRUE(AppOptions.UIStandartPanel);
  // This also shows that the 77 in the other group was not taken for the main value.
  EXPECT_EQ(AppOptions.AlphaBody, 8);
  EXPECT_EQ(AppOptions.AlphaFace, 30);
  EXPECT_EQ(AppOptions.UIAnimationEffect, "Fade,slow");  // the INI reader trims around unquoted commas
  // The file has no Shell.QVP key, so the default stays.
  EXPECT_TRUE(AppOptions.ShellQVP);

  std::unique_ptr<QSettings> settings = OpenSettings(false);
  // The pointer is dereferenced next, so a null one has to end the test here.
  ASSERT_TRUE(settings);
  // The same name can exist in two groups: the key object reads the one in the group it was given.
  EXPECT_EQ(TIniSettingsKey(*settings, kPrintOptionsGroup).ReadInteger("Alpha.Body"), 77);
}

TEST_F(Settings, AutoResizeTexts) {
  // The comparison is exact and case-sensitive. Anything but "on" and "off", the empty text
  // included, means Prompt.
  const std::pair<const char*, TAutoResize> cases[] = {
      {"on", TAutoResize::On},         {"off", TAutoResize::Off},      {"prompt", TAutoResize::Prompt},
      {"", TAutoResize::Prompt},       {"ON", TAutoResize::Prompt},    {"yes", TAutoResize::Prompt}};
  for (const auto& [text, mode] : cases) {
    TOptions options;
    options.AutoResize = text;
    EXPECT_EQ(options.AutoResizeMode(), mode) << text;
  }
}

TEST_F(Settings, SavingRenewsOnlyTheRegistrationsAskedFor) {
  const QString project = DataHome() + "/applications/QVP.Project.desktop";
  const QString verb = DataHome() + "/applications/Mugwright.Caricaturize.desktop";
  for (bool shellQVP : {false, true}) {
    // Both registrations are put in place first, then two of their files are overwritten with a
    // marker, so a renewed file can be told from an untouched one.
    InstallShellExtensions();
    WriteAll(project, "stale");
    WriteAll(verb, "stale");
    // ShellCaricaturize is not switched here, so the verb's file must be renewed in both rounds.
    AppOptions.ShellQVP = shellQVP;
    SaveOptions(true);
    // Turned off: left in place as it was, neither renewed nor removed.
    EXPECT_EQ(ReadAll(project) == "stale", !shellQVP);
    EXPECT_TRUE(QFileInfo::exists(DataHome() + "/mime/packages/QVP.Project.xml"));
    EXPECT_NE(ReadAll(verb), "stale");
  }
}

TEST_F(Settings, UnwritableFileIsSkippedAndRegistrationsStillRenewed) {
  // A folder where the file should be makes it impossible to write.
  ASSERT_TRUE(QDir().mkpath(SettingsFilePath()));
  // The failed write must not escape as an exception or stop the steps after it; even a partial
  // save goes on to the registrations.
  SaveOptions(false);
  EXPECT_TRUE(QFileInfo(SettingsFilePath()).isDir());
  EXPECT_TRUE(QFileInfo::exists(DataHome() + "/applications/QVP.Project.desktop"));
}
