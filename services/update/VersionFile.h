#pragma once
// The update service's version file: four numbers separated by dots, compared field by field.
// Pure C++, so that it can be fuzzed without Qt.
#include <cstddef>
#include <string>
#include <string_view>

namespace services {

struct TVersionNumber {
  int Major = 0, Minor = 0, Release = 0, Build = 0;
  friend bool operator==(const TVersionNumber&, const TVersionNumber&) = default;
};

// A version file is a few bytes; anything longer is not one and is refused before parsing.
inline constexpr std::size_t kMaxVersionFileSize = 256;

// Splits at the first '.' three times; a part that is not a decimal integer (or is missing) is 0.
TVersionNumber ParseVersion(std::string_view text);
// Whether published is greater than running, comparing major, minor, release and build in turn.
bool IsNewer(const TVersionNumber& published, const TVersionNumber& running);
std::string ToString(const TVersionNumber& v);

}  // namespace services
