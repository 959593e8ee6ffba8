// The version file's parser and comparison, and the updater program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "services/update/VersionFile.h"

using namespace services;
namespace fs = std::filesystem;

TEST(VersionFile, PartsSplitAtTheFirstDotThreeTimes) {
  struct Case {
    const char* text;
    TVersionNumber want;
  } cases[] = {
      {"6.1.0.12", {6, 1, 0, 12}}, {"7", {7, 0, 0, 0}},         {"6.0.9.99\r\n", {6, 0, 9, 99}},
      {"", {0, 0, 0, 0}},          {"1.x.3.4", {1, 0, 3, 4}},    {"1.2.3.4.5", {1, 2, 3, 0}},
      {"1..3", {1, 0, 3, 0}},      {"99999999999.1", {0, 1, 0, 0}}, {"-1.2", {-1, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVersion(c.text), c.want);
  }
}

TEST(VersionFile, NewerFieldByField) {
  const TVersionNumber running{6, 0, 9, 99};
  EXPECT_TRUE(IsNewer({6, 1, 0, 12}, running));  // minor decides
  EXPECT_FALSE(IsNewer({6, 0, 9, 99}, running));
  EXPECT_FALSE(IsNewer({5, 99, 99, 99}, running));
  EXPECT_TRUE(IsNewer({6, 0, 9, 100}, running));
  EXPECT_TRUE(IsNewer(ParseVersion("7"), running));
  EXPECT_EQ(ToString({6, 1, 0, 12}), "6.1.0.12");
}

namespace {

// A temporary folder that is removed with all its contents at the end of the scope, also when an
// assertion leaves the test early.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char name[] = "/tmp/mw-updater-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path); }
};

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// Runs a copy of the updater placed in folder, optionally with a limit on the size of files it
// may write. Returns its exit status.
int RunUpdater(const fs::path& folder, const std::string& downloaded, const std::string& name, rlim_t fileLimit = 0) {
  const fs::path updater = folder / "mugwright-update";
  fs::copy_file(MW_UPDATER, updater, fs::copy_options::overwrite_existing);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Set in the child after the fork, so the limit passes through exec to the updater and leaves
    // the test program alone. Zero means no limit.
    if (fileLimit) {
      rlimit limit{fileLimit, fileLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execl(updater.c_str(), updater.c_str(), downloaded.c_str(), name.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

TEST(Updater, ReplacesTheProgramWhileAReaderHoldsTheOldOne) {
  Folder program, download;
  WriteAll(program.path / "mugwright", "old program");
  WriteAll(download.path / "mugwright", "new program, a little longer");
  // Opened before the update, so it holds on to the old file while the name is given to the new
  // one.
  std::ifstream reader(program.path / "mugwright", std::ios::binary);
  ASSERT_EQ(RunUpdater(program.path, (download.path / "mugwright").string(), "mugwright"), 0);
  EXPECT_EQ(ReadAll(program.path / "mugwright"), "new program, a little longer");
  EXPECT_EQ(fs::status(program.path / "mugwright").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  // The open file still reads as the old program: it was replaced, not overwritten.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old program");
  // The download and its private folder are gone; no temporary file is left beside the program.
  EXPECT_FALSE(fs::exists(download.path));
  // The two entries are the program and the copy of the updater.
  EXPECT_EQ(std::distance(fs::directory_iterator(program.path), fs::directory_iterator()), 2);
  fs::create_directories(download.path);
}

// The limit stops the write after 10000 of 100000 bytes. Exit code 1 is required, so the updater
// has to report this as an ordinary failure: death by the size-limit signal would come back as 128
// or more.
TEST(Updater, AFailureHalfwayLeavesTheOldProgram) {
  Folder program, download;
  WriteAll(program.path / "mugwright", "old program");
  WriteAll(download.path / "mugwright", std::string(100000, 'n'));
  // The new file cannot be written past 10 KB.
  EXPECT_EQ(RunUpdater(program.path, (download.path / "mugwright").string(), "mugwright", 10000), 1);
  EXPECT_EQ(ReadAll(program.path / "mugwright"), "old program");
  EXPECT_EQ(std::distance(fs::directory_iterator(program.path), fs::directory_iterator()), 2);
  // The download is removed only after success.
  EXPECT_TRUE(fs::exists(download.path / "mugwright"));
}

TEST(Updater, RefusesNamesThatAreNotAProgramBesideIt) {
  Folder program, download;
  WriteAll(download.path / "x", "new");
  // The downloaded file exists in these four cases, so the name alone must cause the refusal. The
  // call after the loop turns this round: a good name with a file that is not there.
  for (const char* name : {"../escape", "..", "", "a/b"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RunUpdater(program.path, (download.path / "x").string(), name), 1);
  }
  EXPECT_EQ(RunUpdater(program.path, (download.path / "missing").string(), "mugwright"), 1);
}
