#pragma once
// Rewriting a file safely: the new content is written to a temporary file
// beside the target, created exclusively, and renamed over the target only by
// Commit(), after its data reached the disk. A failure or a crash before that
// leaves the old file whole; an uncommitted temporary file is removed when the
// object ends.
//
// This is the plain form, for files changed outside a run's transaction (the
// copy command, the registry writer). The writers of game files use the
// journaled form in transaction/journaled_replace.h.
#include <functional>
#include <memory>
#include <string>

#include "platform/file_stream.h"

namespace kovra {

// Called with a temporary file's path just before the file is created.
using TempFileNotice = std::function<void(const std::string&)>;

class ReplaceFile {
 public:
  // Raises Error when the target is held by another running kovra or no
  // temporary file can be created beside it.
  explicit ReplaceFile(const std::string& target, const TempFileNotice& notice = {});
  ~ReplaceFile();
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  FileStream& Stream() { return *stream_; }
  const std::string& Target() const { return target_; }
  const std::string& TempPath() const { return tempPath_; }
  // Flushes, closes and renames the temporary file over the target. The new
  // file keeps the target's permission bits (with the owner's write bit
  // added, as Windows clears a read-only attribute before overwriting) and,
  // as far as this process may set them, its owner and group. Raises Error
  // and keeps the old target when the rename fails.
  void Commit();
  // The first half of Commit: the temporary file is complete, closed and has
  // the target's mode, ready to be renamed by whoever takes it over.
  void Finish();
  // The temporary file now belongs to the caller and is not removed when
  // this object ends.
  void Release() { committed_ = true; }
  // The new file keeps the mode set on the temporary file (a copy takes its
  // source's), instead of the target's with the owner's write bit.
  void KeepTempFileMode() { keepTempMode_ = true; }

 private:
  std::string target_;
  std::string tempPath_;
  std::unique_ptr<FileStream> stream_;
  bool committed_ = false;
  bool keepTempMode_ = false;
};

// Creates a new file next to `near` (same folder) named from `stem` with a
// number, exclusively, and returns its path and open stream. `notice`, when
// given, hears each name before the file is made.
std::unique_ptr<FileStream> CreateTempFileBeside(const std::string& near, const std::string& stem,
                                                 std::string& pathOut, const TempFileNotice& notice = {});

}  // namespace kovra
