#pragma once
// Paths of the test pictures in the repository. A missing picture throws a logic_error naming
// the path, so no test passes because its file is absent: an expected runtime_error (a
// refusal) is never mistaken for it.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace mwtest {

inline std::string ExistingFile(const std::string& path) {
  if (!std::filesystem::is_regular_file(path)) throw std::logic_error("missing test file: " + path);
  return path;
}

// A picture of tests/fixtures/, e.g. "rocket.jpg" or "pngsuite/basn0g01.png".
inline std::string Fixture(const std::string& name) { return ExistingFile(std::string(MW_FIXTURES_DIR) + "/" + name); }

// A file under the repository's root, e.g. "tests/storage/fixtures/rle8.bmp".
inline std::string SourceFile(const std::string& relative) {
  return ExistingFile(std::string(MW_SOURCE_DIR) + "/" + relative);
}

// A folder under the repository's root, for tests that read every file of it.
inline std::string SourceFolder(const std::string& relative) {
  const std::string path = std::string(MW_SOURCE_DIR) + "/" + relative;
  if (!std::filesystem::is_directory(path)) throw std::logic_error("missing test folder: " + path);
  return path;
}

}  // namespace mwtest
