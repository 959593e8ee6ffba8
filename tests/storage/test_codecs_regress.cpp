// Inputs the fuzz targets once found crashing or hanging: each is read (by its extension) to a
// picture or its message, quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "storage/_GR32.h"
#include "tests/storage/test_codecs_util.h"

TEST(FuzzRegressions, ReadOrRaiseQuickly) {
  // Every file of the folder, with what reading it gives ("(no error)": a picture).
  const std::map<std::string, std::string> outcomes = {
      {"bmp-zero-width-many-rows.bmp", "(no error)"},
      {"container-empty-gif.kxm", "Failed to read from given file"},
      {"project-crash-empty-rows", "Unknown file type"},  // read as a project in test_project.cpp
      {"project-seed-layers", "Unknown file type"},       // a seed of the project fuzz target
  };
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::directory_iterator(codecs_test::OwnFixtureFolder("fuzz"))) {
    const auto start = std::chrono::steady_clock::now();
    seen[entry.path().filename().string()] = codecs_test::LoadError(entry.path().string());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << entry.path();
  }
  EXPECT_EQ(seen, outcomes);
}

TEST(FuzzRegressions, ZeroWidthBitmapWithHugeHeightIsEmpty) {
  gr::TBitmap32 b(3, 3);
  storage::LoadFromImageFile(b, codecs_test::OwnFixture("fuzz/bmp-zero-width-many-rows.bmp"));
  EXPECT_TRUE(b.Empty());
}
