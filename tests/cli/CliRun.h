#pragma once
// Runs the built mugwright-cli and collects its exit status and both outputs.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cli_test {

struct Result {
  int status = -1;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q.append("'\\''");
    else
      q.push_back(c);
  }
  q.push_back('\'');
  return q;
}

inline std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// prefix goes before the program on the shell line (for example "env -u DISPLAY").
inline Result RunCli(const std::vector<std::string>& args, const std::string& prefix = "") {
  const auto dir = std::filesystem::path(::testing::TempDir());
  // Tests run in parallel processes: the pid keeps their output files apart.
  const std::string tag = std::to_string(getpid());
  const auto out = dir / ("cli_stdout_" + tag), err = dir / ("cli_stderr_" + tag);
  std::string cmd = prefix;
  cmd.append(" ").append(Quote(MW_CLI));
  for (const auto& a : args) cmd.append(" ").append(Quote(a));
  cmd.append(" >").append(Quote(out.string())).append(" 2>").append(Quote(err.string()));
  const int raw = std::system(cmd.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

// A fresh folder for one test.
inline std::filesystem::path TempFolder(const std::string& name) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("cli_" + name + "_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace cli_test
