#pragma once
// The temporary copies the engine makes while preparing files. They live in
// the run's scratch folder in the system's temporary folder (only this user
// may enter it; platform/scratch_folder.h), are created exclusively, and
// everything created here is removed again: by DeleteAll once the archives
// are written, or by the destructor on any error path. What a killed run
// leaves behind is removed by a later run.
// Nothing that this object did not create is ever deleted.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "events/eventer.h"
#include "platform/file_stream.h"
#include "platform/scratch_folder.h"

namespace kovra {

class TTempFiles {
 public:
  // `parent`: where the scratch folder is made ("" = the system's temporary folder).
  explicit TTempFiles(std::string parent = "") : parent_(std::move(parent)) {}
  ~TTempFiles();
  TTempFiles(const TTempFiles&) = delete;
  TTempFiles& operator=(const TTempFiles&) = delete;

  // Creates the file `name` in the scratch folder (made on first use) and
  // writes `bytes` into it; the stream is open for reading and writing at
  // position 0. Safe to call from several threads. Raises Error when the
  // folder or the file cannot be made or written.
  std::unique_ptr<FileStream> Create(const std::string& name, std::span<const uint8_t> bytes);

  // Deletes every file created so far (their streams must be closed) and the
  // folder; one mkWarning "Error deleting temporary file: " + name per file
  // that stays behind.
  void DeleteAll(TEventer* eventer, const void* sender);

  size_t Count() const;
  // Where the scratch folder is made; only before the first Create.
  void SetParent(const std::string& parent) { parent_ = parent; }
  // The scratch folder, "" before the first Create.
  std::string Folder() const;

 private:
  std::string parent_;
  std::unique_ptr<ScratchFolder> folder_;
  std::vector<std::string> paths_;
  mutable std::mutex mutex_;
};

}  // namespace kovra
