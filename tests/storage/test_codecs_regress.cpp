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
      {"bmp-zero-width-many-rows.bmp", "Invalid bitmap"},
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

// Pictures without pixels are refused when read, and an empty bitmap is never written.
TEST(ZeroSizePictures, AreRefusedWhenReadAndNeverWritten) {
  gr::TBitmap32 b(3, 3);
  EXPECT_EQ(codecs_test::LoadError(codecs_test::OwnFixture("fuzz/bmp-zero-width-many-rows.bmp")), "Invalid bitmap");
  // A BMP header of 5 x 0 and of 0 x 5, 32 bits, no pixels.
  for (const auto& [w, h] : {std::pair{5, 0}, std::pair{0, 5}}) {
    std::uint8_t bmp[54] = {'B', 'M'};
    auto put32 = [&](int at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = std::uint8_t(v >> (8 * i));
    };
    put32(2, 54), put32(10, 54), put32(14, 40), put32(18, std::uint32_t(w)), put32(22, std::uint32_t(h));
    bmp[26] = 1, bmp[28] = 32;
    gr::TBitmap32 out;
    std::string error = "(no error)";
    try {
      storage::LoadImageFromMemory(out, storage::TImageFileType::itBitmap, bmp, sizeof bmp, "x.bmp");
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Invalid bitmap") << w << " x " << h;
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mw_zero_size";
  std::filesystem::create_directories(dir);
  for (const char* name : {"e.bmp", "e.png", "e.gif", "e.jpg", "e.tif"}) {
    const std::string path = (dir / name).string();
    std::string error = "(no error)";
    try {
      storage::SaveToImageFile(gr::TBitmap32(), path);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Failed to write file: " + path);
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
  }
  std::filesystem::remove_all(dir);
}
