#include "storage/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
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

// The temporary files of the writers that are open, for a signal handler to remove: fixed slots
// of plain characters, a path written before its slot is marked in use.
constexpr int kPendingSlots = 8;
struct PendingSlot {
  std::atomic<bool> used{false};
  char path[PATH_MAX];
};
PendingSlot pending[kPendingSlots];

int AddPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  static std::mutex claim;
  std::lock_guard<std::mutex> lock(claim);
  for (int i = 0; i < kPendingSlots; ++i)
    if (!pending[i].used.load()) {
      std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
      pending[i].used.store(true);
      return i;
    }
  return -1;
}

void DropPending(int slot) {
  if (slot >= 0) pending[slot].used.store(false);
}

// ".NAME.XXXXXXXX.tmp": a dot, a name, a dot, eight lower-case hex digits and ".tmp".
bool IsTemporaryName(const char* n) {
  const std::size_t len = std::strlen(n);
  constexpr std::size_t kTail = 1 + 8 + 4;  // ".XXXXXXXX.tmp"
  if (len < 2 + kTail || n[0] != '.' || std::strcmp(n + len - 4, ".tmp") != 0 || n[len - kTail] != '.') return false;
  for (std::size_t i = len - kTail + 1; i < len - 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(n[i])) && (n[i] < 'a' || n[i] > 'f')) return false;
  return true;
}

constexpr time_t kStaleSeconds = 24 * 60 * 60;

// A save killed before it could clean up left its temporary file; after a day it is nobody's.
void RemoveStaleTemporaries(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  while (const dirent* e = readdir(d)) {
    if (!IsTemporaryName(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode) && st.st_uid == geteuid() && now - st.st_mtime > kStaleSeconds)
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

}  // namespace

void RemovePendingTemporaryFiles() noexcept {
  for (PendingSlot& s : pending)
    if (s.used.load()) unlink(s.path);
}

TSafeFileWriter::TSafeFileWriter(const std::string& path) : path_(path), target_(ResolveTarget(path)) {
  const std::string folder = FolderOf(target_);
  std::string name = target_.substr(target_.find_last_of('/') == std::string::npos ? 0 : target_.find_last_of('/') + 1);
  RemoveStaleTemporaries(folder);
  std::random_device rd;
  std::mt19937 rng(rd());
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", unsigned(rng()));
    temp_ = folder + "/." + name + "." + suffix + ".tmp";
    // Known before it exists: a signal the moment after it was made still finds it to remove.
    slot_ = AddPending(temp_);
    // 0666 under the umask, as a plain new file would get.
    fd = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      DropPending(slot_);
      slot_ = -1;
      if (errno != EEXIST) break;
    }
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
    Discard();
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
  DropPending(slot_);
  slot_ = -1;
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
  DropPending(slot_);
  slot_ = -1;
  // The rename itself reaches the disk with the folder.
  int dfd = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
}

void StartWritingOut(std::FILE* file) noexcept {
  const int fd = file ? fileno(file) : -1;
  if (fd < 0 || std::fflush(file) != 0) return;
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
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
