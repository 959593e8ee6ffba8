// Inputs the fuzz targets once found crashing or hanging: each is read (by its extension) to a
// picture or an error, quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "storage/_GR32.h"
#include "tests/storage/test_codecs_util.h"

TEST(FuzzRegressions, ReadOrRaiseQuickly) {
  const std::filesystem::path folder = codecs_test::OwnFixture("fuzz");
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string path = entry.path().string();
    SCOPED_TRACE(path);
    const auto start = std::chrono::steady_clock::now();
    gr::TBitmap32 b;
    try {
      storage::LoadFromImageFile(b, path);
    } catch (const std::runtime_error&) {
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ++count;
  }
  EXPECT_GT(count, 0);
}

TEST(FuzzRegressions, ZeroWidthBitmapWithHugeHeightIsEmpty) {
  gr::TBitmap32 b(3, 3);
  storage::LoadFromImageFile(b, codecs_test::OwnFixture("fuzz/bmp-zero-width-many-rows.bmp"));
  EXPECT_TRUE(b.Empty());
}
