/*
 * Checks the choice made at program start between registering with the desktop and running the
 * editor. HasInstallSwitch looks through the arguments, and app::Startup then either installs and
 * returns 0 or calls the editor callback and passes on its result. The callbacks return 3, so the
 * result alone tells which path was taken.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <string>
#include <vector>

#include "TestEnv.h"
#include "app/Startup.h"
#include "app/_Shell.h"

using namespace app;

namespace {

// argv built from strings, with the program name first.
struct Args {
  // The name is inserted before any pointer is taken, because inserting moves the strings. The
  // closing null pointer is not counted: one argument gives argc 2 and three pointers.
  explicit Args(std::vector<std::string> args) : strings(std::move(args)) {
    strings.insert(strings.begin(), "mugwright");
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    argc = static_cast<int>(strings.size());
  }
  std::vector<std::string> strings;
  // These point into the strings above, which must not change once the constructor is done.
  std::vector<char*> pointers;
  int argc;
  char** argv() { return pointers.data(); }
};

}  // namespace

TEST(InstallSwitch, AnyCaseEitherIntroducerAnyPosition) {
  // The switch is a whole argument: one slash or hyphen followed by the word in any letter case. A
  // second hyphen, a longer word or a leading path makes it something else.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"/INSTALL"}, true},
      {{"-install"}, true},
      {{"-InStAlL"}, true},
      {{"/home/me/face.png", "/install"}, true},
      {{"-install", "/home/me/face.png"}, true},
      {{}, false},
      {{"install"}, false},
      {{"--install"}, false},
      {{"/installer"}, false},
      {{"\\install"}, false},
      {{"/home/me/install"}, false},
  };
  for (const auto& [args, want] : cases) {
    Args a(args);
    EXPECT_EQ(HasInstallSwitch(a.argc, a.argv()), want) << (args.empty() ? "(none)" : args.back());
  }
  // The program's own name never counts.
  char name[] = "/install";
  char* argv[] = {name, nullptr};
  EXPECT_FALSE(HasInstallSwitch(1, argv));
}

// The fixture has the same name as the function under test, so the tests have to call app::Startup
// in full.
class Startup : public AppTest {};

TEST_F(Startup, InstallSwitchRegistersBothAndShowsNoWindow) {
  Args a({"/INSTALL"});
  bool editorRan = false;
  int result = app::Startup(a.argc, a.argv(), [&](int&, char**) {
    editorRan = true;
    return 3;
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(editorRan);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);  // the install mode's own object is gone again
  EXPECT_TRUE(QFileInfo::exists(DataHome() + "/mime/packages/QVP.Project.xml"));
  EXPECT_TRUE(QFileInfo::exists(DataHome() + "/applications/QVP.Project.desktop"));
  EXPECT_TRUE(QFileInfo::exists(DataHome() + "/applications/Mugwright.Caricaturize.desktop"));
  // Installing must not write a settings file as a side effect.
  EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()));
}

TEST_F(Startup, WithoutTheSwitchTheEditorRunsWithTheArguments) {
  Args a({"/home/me/face.png"});
  std::vector<std::string> seen;
  int result = app::Startup(a.argc, a.argv(), [&](int& argc, char** argv) {
    for (int i = 0; i < argc; ++i) seen.push_back(argv[i]);
    return 3;
  });
  EXPECT_EQ(result, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"mugwright", "/home/me/face.png"}));
  // A normal start registers nothing, so the data folder isn't even created.
  EXPECT_FALSE(QFileInfo::exists(DataHome()));
}
