// mugwright-update DOWNLOADED PROGRAM: waits until the program beside this updater has ended,
// then puts the downloaded file in its place. The new file is written beside the old one and
// renamed over it, so the old program stays whole and runnable until the new one is complete.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "mugwright-update: %s\n", message.c_str());
  return 1;
}

// Whether a running process has this file as its program.
bool IsRunning(const fs::path& program) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code e;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", e);
    if (!e && exe == program) return true;
  }
  return false;
}

// Copies source into a new file in target's folder and renames it over target.
bool Replace(const fs::path& source, const fs::path& target, std::string& error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = source.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
  const int out = ::mkstemp(pattern.data());
  if (out < 0) {
    error = target.parent_path().string() + ": " + std::strerror(errno);
    ::close(in);
    return false;
  }
  bool ok = ::fchmod(out, 0755) == 0;
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  if (ok) ok = ::fsync(out) == 0;
  if (!ok) error = target.string() + ": " + std::strerror(errno ? errno : EIO);
  ::close(in);
  if (::close(out) != 0 && ok) {
    ok = false;
    error = target.string() + ": " + std::strerror(errno);
  }
  if (ok && ::rename(pattern.c_str(), target.c_str()) != 0) {
    ok = false;
    error = target.string() + ": " + std::strerror(errno);
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    return false;
  }
  if (const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mugwright-update DOWNLOADED PROGRAM\n");
    return 2;
  }
  // A failed write must report, not kill us before the temporary file is gone.
  ::signal(SIGXFSZ, SIG_IGN);
  const fs::path downloaded = argv[1];
  const std::string name = argv[2];
  // Only a program beside the updater can be replaced: never a path given from outside.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return Fail("not a program name: " + name);
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return Fail("cannot find its own folder");
  const fs::path target = self.parent_path() / name;
  if (!fs::is_regular_file(downloaded, error)) return Fail(downloaded.string() + ": no such file");

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (IsRunning(target)) {
    if (std::chrono::steady_clock::now() > deadline) return Fail(name + " is still running");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::string message;
  if (!Replace(downloaded, target, message)) return Fail(message);
  fs::remove(downloaded, error);
  // The private download folder goes too once it is empty.
  fs::remove(downloaded.parent_path(), error);
  return 0;
}
