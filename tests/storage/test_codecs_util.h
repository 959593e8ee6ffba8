#pragma once
// Shared by the picture file tests: a temporary folder and small file helpers.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gr/Bitmap32.h"
#include "storage/_GR32.h"
#include "tests/Errors.h"
#include "tests/Fixtures.h"

#include <unistd.h>

namespace codecs_test {

class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "mw-codecs-XXXXXX").string();
    path_ = mkdtemp(t.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using mwtest::ErrorOf;
using mwtest::Fixture;

inline std::string OwnFixture(const std::string& name) { return mwtest::SourceFile("tests/storage/fixtures/" + name); }
inline std::string OwnFixtureFolder(const std::string& name) {
  return mwtest::SourceFolder("tests/storage/fixtures/" + name);
}

// The message reading PATH raises; "(no error)" when it reads.
inline std::string LoadError(const std::string& path) {
  return ErrorOf([&] {
    gr::TBitmap32 b;
    storage::LoadFromImageFile(b, path);
  });
}

// FNV-1a over R, G, B, A of every pixel, a pixel of alpha 0 counting as 0 (readers differ in
// the colour they leave under full transparency).
inline std::uint64_t PixelHash(const gr::TBitmap32& b) {
  std::uint64_t h = 1469598103934665603ull;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) {
      std::uint32_t c = b.Pixel(x, y);
      if ((c >> 24) == 0) c = 0;
      const std::uint8_t px[4] = {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), std::uint8_t(c >> 24)};
      for (std::uint8_t v : px) {
        h ^= v;
        h *= 1099511628211ull;
      }
    }
  return h;
}

}  // namespace codecs_test
