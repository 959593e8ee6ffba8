#include "services/update/VersionFile.h"

#include <charconv>
#include <tuple>

namespace services {

namespace {

// A whole part as a decimal integer (a leading minus allowed), else 0. Blanks around it and a
// text file's line end are allowed; other characters or a value beyond int give 0.
int PartValue(std::string_view part) {
  while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
  while (!part.empty() && (part.back() == ' ' || part.back() == '\t' || part.back() == '\r' || part.back() == '\n'))
    part.remove_suffix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size() || part.empty()) return 0;
  return value;
}

}  // namespace

TVersionNumber ParseVersion(std::string_view text) {
  int parts[4] = {0, 0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    parts[i] = PartValue(text.substr(0, dot));
    text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  }
  parts[3] = PartValue(text);
  return {parts[0], parts[1], parts[2], parts[3]};
}

bool IsNewer(const TVersionNumber& published, const TVersionNumber& running) {
  return std::tie(published.Major, published.Minor, published.Release, published.Build) >
         std::tie(running.Major, running.Minor, running.Release, running.Build);
}

std::string ToString(const TVersionNumber& v) {
  return std::to_string(v.Major) + '.' + std::to_string(v.Minor) + '.' + std::to_string(v.Release) + '.' +
         std::to_string(v.Build);
}

}  // namespace services
