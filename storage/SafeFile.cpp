#include "storage/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <random>
#include <stdexcept>
#include <streambuf>

namespace storage {

namespace {

std::runtime_error CreateError(const std::string& path) {
  return std::runtime_error("Unable to create file: " + path);
}
std::runtime_error WriteError(const std::string& path) {
  return std::runtime_error("Failed to write file: " + path);
}

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A symbolic link is kept: the file it points to is the one replaced.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf)) return buf;
  }
  return path;
}

// fwrite into a FILE*, for writers that want a std::ostream.
class FileBuf : public std::streambuf {
 public:
  explicit FileBuf(std::FILE* f) : f_(f) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, f_) == EOF ? traits_type::eof() : c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    return std::streamsize(std::fwrite(s, 1, std::size_t(n), f_));
  }
  int sync() override { return std::fflush(f_) == 0 ? 0 : -1; }

 private:
  std::FILE* f_;
};

}  // namespace

TSafeFileWriter::TSafeFileWriter(const std::string& path) : path_(path), target_(ResolveTarget(path)) {
  const std::string folder = FolderOf(target_);
  std::string name = target_.substr(target_.find_last_of('/') == std::string::npos ? 0 : target_.find_last_of('/') + 1);
  std::random_device rd;
  std::mt19937 rng(rd());
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(rng()));
    temp_ = folder + "/." + name + "." + suffix + ".tmp";
    // 0666 under the umask, as a plain new file would get.
    fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    temp_.clear();
    throw CreateError(path_);
  }
  // Replacing a file keeps its permissions.
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(fd, st.st_mode & 07777);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    close(fd);
    unlink(temp_.c_str());
    temp_.clear();
    throw CreateError(path_);
  }
}

TSafeFileWriter::~TSafeFileWriter() { Discard(); }

int TSafeFileWriter::Descriptor() const { return file_ ? fileno(file_) : -1; }

void TSafeFileWriter::Discard() noexcept {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

void TSafeFileWriter::Commit() {
  if (!file_) throw WriteError(path_);
  bool ok = std::ferror(file_) == 0 && std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
  ok = (std::fclose(file_) == 0) && ok;
  file_ = nullptr;
  if (!ok || rename(temp_.c_str(), target_.c_str()) != 0) {
    Discard();
    throw WriteError(path_);
  }
  temp_.clear();
  // The rename itself reaches the disk with the folder.
  int dfd = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void WriteFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& write) {
  TSafeFileWriter w(path);
  write(w.File());
  w.Commit();
}

void WriteStreamAtomically(const std::string& path, const std::function<void(std::ostream&)>& write) {
  TSafeFileWriter w(path);
  FileBuf buf(w.File());
  std::ostream out(&buf);
  write(out);
  out.flush();
  if (!out) throw WriteError(path);
  w.Commit();
}

}  // namespace storage
