#pragma once
// The temporary copies the engine makes while preparing files. They live in
// a private folder made for the run (only this user may enter it), are
// created exclusively, and everything created here is removed again: by
// DeleteAll once the archives are written, or by the destructor on any error path.
// Nothing that this object did not create is ever deleted.
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "events/eventer.h"
#include "platform/file_stream.h"

namespace kovra {

class TTempFiles {
 public:
  // `parent`: where the private folder is made ("" = the current directory).
  explicit TTempFiles(std::string parent = "") : parent_(std::move(parent)) {}
  ~TTempFiles();
  TTempFiles(const TTempFiles&) = delete;
  TTempFiles& operator=(const TTempFiles&) = delete;

  // Creates the file `name` in the private folder (made on first use) and
  // writes `bytes` into it; the stream is open for reading and writing at
  // position 0. Safe to call from several threads. Raises Error when the
  // folder or the file cannot be made or written.
  std::unique_ptr<FileStream> Create(const std::string& name, std::span<const uint8_t> bytes);

  // Deletes every file created so far (their streams must be closed) and the
  // folder; one mkWarning "Error deleting temporary file: " + name per file
  // that stays behind.
  void DeleteAll(TEventer* eventer, const void* sender);

  size_t Count() const;
  // Where the private folder is made; only before the first Create.
  void SetParent(const std::string& parent) { parent_ = parent; }
  const std::string& Folder() const { return folder_; }

 private:
  std::string parent_;
  std::string folder_;
  std::vector<std::string> paths_;
  mutable std::mutex mutex_;
};

}  // namespace kovra
