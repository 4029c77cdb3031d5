#include "platform/replace_file.h"

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/random.h"
#include "platform/stop_point.h"
#include "platform/transaction.h"

namespace kovra {

std::unique_ptr<FileStream> CreateTempFileBeside(const std::string& near, const std::string& stem,
                                                 std::string& pathOut) {
  std::string folder = ExtractFilePath(near);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string candidate = folder + stem + std::to_string(attempt == 0 ? 0u : RandomU32());
    if (FileExists(candidate)) continue;
    // Named in the running transaction's journal before it exists, so that
    // a run cut short never leaves it behind.
    if (Transaction* transaction = CurrentTransaction()) transaction->NoteTempFile(candidate);
    try {
      auto stream = std::make_unique<FileStream>(candidate, OpenMode::CreateNew, Share::Exclusive);
      pathOut = candidate;
      return stream;
    } catch (const Error&) {
      if (attempt > 10 && !FileExists(candidate)) throw;  // not a name clash: the folder refuses
    }
  }
  throw Error("Cannot create a temporary file beside " + near);
}

ReplaceFile::ReplaceFile(const std::string& target) : target_(target) {
  if (IsFileHeld(target)) throw Error("Cannot replace " + target + ": it is in use by another process");
  stream_ = CreateTempFileBeside(target, "~" + ExtractFileName(target) + ".tmp", tempPath_);
}

ReplaceFile::~ReplaceFile() {
  if (!committed_) {
    stream_.reset();
    DeleteFile(tempPath_);
  }
}

void ReplaceFile::Commit() {
  stream_->Flush();
  stream_->Close();
  if (IsFileHeld(target_)) throw Error("Cannot replace " + target_ + ": it is in use by another process");
  // The old file stays untouched until the rename replaces it.
  if (!keepTempMode_) {
    CopyOwnerAndMode(target_, tempPath_);
    ClearReadOnly(tempPath_);
  }
  if (Transaction* transaction = CurrentTransaction()) {
    // Put in place with the run's other changes.
    transaction->AddRename(tempPath_, target_);
  } else {
    RenameReplace(tempPath_, target_);
    StopPoint();
  }
  committed_ = true;
}

}  // namespace kovra
