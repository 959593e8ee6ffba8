/*
 * Saves go through a temporary file in the target's folder, which takes the target's place only
 * once the writer callback has finished. The tests put known bytes at a path in a fresh TempDir,
 * save over them through a FILE* or an ostream, and then compare the target's bytes, the folder's
 * names and any error text. Listing the folder matters as much as reading the target, since a
 * leftover temporary would show up only there. The last two tests cover temporaries whose save
 * never finished.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "storage/SafeFile.h"
#include "tests/Errors.h"
#include "tests/storage/test_codecs_util.h"

using namespace storage;
using codecs_test::ReadBytes;
using codecs_test::TempDir;
using codecs_test::WriteBytes;

namespace {
// Sorted because a directory iterator promises no order. Names with a leading dot are listed too,
// so a forgotten temporary cannot hide.
std::vector<std::string> FolderEntries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

TEST(SafeFile, ReplacesTargetOnlyAfterCompleteWrite) {
  TempDir dir;
  const std::string target = dir / "a.bin";
  WriteBytes(target, {1, 2, 3});
  WriteFileAtomically(target, [&](std::FILE* f) {
    std::fputs("new", f);
    // Without the flush the three bytes could still sit in the stdio buffer, and an untouched
    // target would prove nothing.
    std::fflush(f);
    // Still the old content while the writer runs, and the new bytes live in a sibling file.
    EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(FolderEntries(dir).size(), 2u);
  });
  EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"a.bin"});
}

TEST(SafeFile, FailedWriteKeepsOldFileAndRaises) {
  TempDir dir;
  const std::string target = dir / "a.bin";
  WriteBytes(target, {9, 8});
  // The writer's own exception has to come through with its text unchanged, not turned into a
  // "Failed to write file" message.
  EXPECT_EQ(mwtest::ErrorOf([&] {
              WriteFileAtomically(target, [](std::FILE* f) {
                std::fputs("partial", f);
                throw std::runtime_error("encoder failed");
              });
            }),
            "encoder failed");
  EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{9, 8}));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"a.bin"});
}

TEST(SafeFile, StreamErrorRaisesFailedToWrite) {
  TempDir dir;
  const std::string target = dir / "s.txt";
  WriteBytes(target, {7});
  try {
    WriteStreamAtomically(target, [](std::ostream& out) {
      out << "abc";
      // The failure is reported only through the stream's state, so the save itself has to check
      // that state before replacing the target.
      out.setstate(std::ios::badbit);
    });
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), ("Failed to write file: " + target).c_str());
  }
  EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{7}));
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"s.txt"});
}

TEST(SafeFile, StreamWriterAndPermissionsKept) {
  TempDir dir;
  const std::string target = dir / "p.txt";
  WriteBytes(target, {1});
  // 0640 is neither the 0600 of a mkstemp file nor the 0644 a new file gets under umask 022, so it
  // survives only if copied from the old file.
  chmod(target.c_str(), 0640);
  WriteStreamAtomically(target, [](std::ostream& out) { out << "hello " << 42; });
  EXPECT_EQ(ReadBytes(target), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', '4', '2'}));
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeFile, MissingFolderRaisesUnableToCreate) {
  TempDir dir;
  const std::string target = dir / "no/such/x.bin";
  try {
    WriteFileAtomically(target, [](std::FILE*) {});
    FAIL() << "no error raised";
  } catch (const std::runtime_error& e) {
    // The message names the path the caller asked for, not that of the temporary file.
    EXPECT_STREQ(e.what(), ("Unable to create file: " + target).c_str());
  }
}

TEST(SafeFile, SymlinkKeptAndItsTargetReplaced) {
  TempDir dir;
  WriteBytes(dir / "real.bin", {1});
  std::filesystem::create_symlink(dir / "real.bin", dir / "link.bin");
  // A plain rename onto link.bin would replace the link with a regular file and leave real.bin at
  // 1, so the link has to be followed first.
  WriteFileAtomically(dir / "link.bin", [](std::FILE* f) { std::fputc(5, f); });
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bin"));
  EXPECT_EQ(ReadBytes(dir / "real.bin"), std::vector<std::uint8_t>{5});
}

TEST(SafeFile, PendingTemporaryFilesCanBeRemovedAtOnce) {
  TempDir dir;
  const std::string target = dir / "a.png";
  TSafeFileWriter w(target);
  ASSERT_TRUE(std::filesystem::exists(w.TempPath()));
  // Takes no writer as argument: pending files are known outside the object that made them. The
  // later Commit must then raise, as it has nothing left to move into place.
  RemovePendingTemporaryFiles();
  EXPECT_FALSE(std::filesystem::exists(w.TempPath()));
  EXPECT_THROW(w.Commit(), std::runtime_error);
  EXPECT_TRUE(FolderEntries(dir).empty());
}

TEST(SafeFile, SavingRemovesDayOldTemporariesOfItsOwnPattern) {
  TempDir dir;
  auto make = [&](const std::string& name, int hoursOld) {
    WriteBytes(dir / name, {1});
    const auto when = std::filesystem::file_time_type::clock::now() - std::chrono::hours(hoursOld);
    // The time is set after the bytes are written, because writing would make the file new again.
    std::filesystem::last_write_time(dir / name, when);
  };
  make(".b.png.0123abcd.tmp", 25);     // a killed save of another picture: removed
  make(".a.png.deadbeef.tmp", 48);     // removed
  make(".c.png.0123abcd.tmp", 23);     // less than a day old: perhaps still being written
  make(".c.png.0123ABCD.tmp", 48);     // not the pattern: upper-case digits
  make(".c.png.0123abc.tmp", 48);      // seven digits
  make("c.png.0123abcd.tmp", 48);      // no leading dot
  make(".notes.tmp", 48);
  WriteFileAtomically(dir / "a.png", [](std::FILE* f) { std::fputc('x', f); });
  // Five of the seven made files stay, plus the new a.png. The order is by byte value, so "ABCD"
  // sorts before "abc".
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{".c.png.0123ABCD.tmp", ".c.png.0123abc.tmp",
                                                          ".c.png.0123abcd.tmp", ".notes.tmp", "a.png",
                                                          "c.png.0123abcd.tmp"}));
}
