/*
 * Writes a file's new content into an exclusively created temporary file in the same folder, then
 * renames that file over the target in Commit. The destructor removes the temporary file unless
 * Commit or Release marked it as kept, so an error anywhere before the rename leaves the target as
 * it was.
 */
#include "platform/replace_file.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/random.h"
#include "platform/stop_point.h"

namespace kovra {

std::unique_ptr<FileStream> CreateTempFileBeside(const std::string& near, const std::string& stem,
                                                 std::string& pathOut, const TempFileNotice& notice) {
  std::string folder = ExtractFilePath(near);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The first attempt uses the plain stem plus "0"; later attempts add a random number, so a
    // leftover file costs only one more try.
    std::string candidate = folder + stem + std::to_string(attempt == 0 ? 0u : RandomU32());
    if (FileExists(candidate)) continue;
    if (notice) notice(candidate);
    try {
      auto stream = std::make_unique<FileStream>(candidate, OpenMode::CreateNew, Share::Exclusive);
      pathOut = candidate;
      return stream;
    } catch (const Error&) {
      // After ten attempts, a failure with no file of that name was not a race with another
      // creator, so the error is passed on.
      if (attempt > 10 && !FileExists(candidate)) throw;  // not a name clash: the folder refuses
    }
  }
  throw Error("Cannot create a temporary file beside " + near);
}

ReplaceFile::ReplaceFile(const std::string& target, const TempFileNotice& notice) : target_(target) {
  if (IsFileHeld(target)) throw Error("Cannot replace " + target + ": it is in use by another process");
  stream_ = CreateTempFileBeside(target, "~" + ExtractFileName(target) + ".tmp", tempPath_, notice);
}

ReplaceFile::~ReplaceFile() {
  if (!committed_) {
    // The stream is closed before its file is removed.
    stream_.reset();
    DeleteFile(tempPath_);
  }
}

void ReplaceFile::Finish() {
  stream_->Flush();
  stream_->Close();
  // Checked again because another process may have taken the target while the new content was
  // being written.
  if (IsFileHeld(target_)) throw Error("Cannot replace " + target_ + ": it is in use by another process");
  // The old file stays untouched until the rename replaces it.
  if (!keepTempMode_) {
    CopyOwnerAndMode(target_, tempPath_);
    ClearReadOnly(tempPath_);
  }
}

void ReplaceFile::Commit() {
  Finish();
  // If the rename raises, committed_ stays false and the destructor removes the temporary file.
  RenameReplace(tempPath_, target_);
  StopPoint();
  committed_ = true;
}

}  // namespace kovra
