#pragma once
// Saving without data loss: everything is written to a temporary file in the target's folder,
// flushed to disk and only then renamed over the target. A failed write leaves the old file as
// it was and raises the error.
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <string>

namespace storage {

class TSafeFileWriter {
 public:
  // Creates the temporary file ".NAME.XXXXXXXX.tmp" beside the target; raises "Unable to create
  // file: %s" (the target's name). Temporary files of that pattern older than a day, left in
  // the folder by a save that was killed, are removed first.
  explicit TSafeFileWriter(const std::string& path);
  // Without Commit the temporary file is removed and the target is untouched.
  ~TSafeFileWriter();
  TSafeFileWriter(const TSafeFileWriter&) = delete;
  TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

  std::FILE* File() { return file_; }
  // The descriptor under File(), for libraries that write by descriptor (write through one of
  // the two only, or flush File() first).
  int Descriptor() const;
  const std::string& Path() const { return path_; }
  const std::string& TempPath() const { return temp_; }

  // Flushes, syncs and renames the temporary file over the target; raises
  // "Failed to write file: %s" when any of it fails (the target stays as it was).
  void Commit();

 private:
  void Discard() noexcept;

  std::string path_, target_, temp_;
  std::FILE* file_ = nullptr;
  int slot_ = -1;  // among the pending temporary files
};

// Hands what was written to `file` so far to the disk without waiting for it: a writer of a
// large file calls it now and then, so that the sync when the file is committed finds little
// left to wait for. Does nothing for a stream that is not a file.
void StartWritingOut(std::FILE* file) noexcept;

// Removes the temporary files of the writers of this process that are still open. Safe to call
// from a signal handler: a program interrupted while saving leaves nothing behind.
void RemovePendingTemporaryFiles() noexcept;

// Runs write on the temporary file and commits it. An exception from write, or a write error
// the stream shows, discards the temporary file and propagates.
void WriteFileAtomically(const std::string& path, const std::function<void(std::FILE*)>& write);
void WriteStreamAtomically(const std::string& path, const std::function<void(std::ostream&)>& write);

}  // namespace storage
