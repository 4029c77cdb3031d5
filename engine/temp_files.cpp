/*
 * Create makes the scratch folder on first use and records each path under the mutex; DeleteAll
 * and the destructor delete the recorded paths.
 */
#include "engine/temp_files.h"

#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {

TTempFiles::~TTempFiles() {
  for (const std::string& path : paths_) DeleteFile(path);
}

std::unique_ptr<FileStream> TTempFiles::Create(const std::string& name, std::span<const uint8_t> bytes) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!folder_) folder_ = std::make_unique<ScratchFolder>(parent_);
    path = folder_->Path() + name;
    // Registered before it exists, so a failure part-way still removes it.
    paths_.push_back(path);
  }
  // The file is opened outside the lock, so several threads can create different files at once.
  auto stream = std::make_unique<FileStream>(path, OpenMode::CreateNew, Share::Exclusive);
  stream->Write(bytes.data(), bytes.size());
  stream->Seek(0);
  return stream;
}

void TTempFiles::DeleteAll(TEventer* eventer, const void* sender) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& path : paths_) {
    // A failed delete is reported only while the file is still there.
    if (!DeleteFile(path) && FileExists(path)) Report(eventer, sender, mkWarning, "Error deleting temporary file: " + path);
  }
  // Cleared so the destructor does not try these paths again.
  paths_.clear();
  folder_.reset();
}

std::string TTempFiles::Folder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return folder_ ? folder_->Path() : std::string();
}

size_t TTempFiles::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return paths_.size();
}

}  // namespace kovra
