#pragma once
// A test fixture that runs `mugwright-cli effect` on a picture written to a temporary folder.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gr/Bitmap32.h"
#include "tests/TestBitmaps.h"

class CliEffectTest : public ::testing::Test {
 protected:
  // Writes picture_ (set by the subclass before calling this) as IN.
  void WritePicture(const std::string& folder) {
    dir_ = std::filesystem::temp_directory_path() / (folder + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream out(In(), std::ios::binary);
    picture_.SaveToStream(out);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string In() const { return (dir_ / "in.bmp").string(); }
  std::string Out() const { return (dir_ / "out.bmp").string(); }
  // The exit status of `mugwright-cli effect ARGS`.
  int Run(const std::string& args) const {
    const std::string cmd = std::string(MW_CLI) + " effect " + args + " 2>/dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  gr::TBitmap32 Result() const {
    std::ifstream in(Out(), std::ios::binary);
    gr::TBitmap32 b;
    b.LoadFromStream(in);
    return b;
  }

  std::filesystem::path dir_;
  gr::TBitmap32 picture_;
};
