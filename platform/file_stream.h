#pragma once
// A stream over an open file. On Windows the sharing modes are the system's
// own; on Linux they are kept with advisory locks: a file that another
// running kovra holds with `DenyWrite` or `Exclusive` cannot be opened that
// way again, nor deleted or replaced, by this one (see platform/filesystem.h).
// Reads and writes go straight to the file without a user-space buffer;
// callers read and write in blocks.
#include <memory>
#include <string>

#include "platform/stream.h"

namespace kovra {

enum class OpenMode {
  Read,            // existing file, read only
  ReadWrite,       // existing file, read and write
  CreateTruncate,  // create or empty, then read and write
  CreateNew,       // create; fails when the file exists
};

enum class Share {
  DenyNone,   // no lock: others may read, write, rename and delete
  DenyWrite,  // no other kovra (on Windows: no other opener) may write; readers that deny writing share it
  Exclusive,  // no other kovra may hold the file in any locking mode (on Windows: nobody may open it)
};

class FileStream final : public Stream {
 public:
  // Raises Error naming the path when the file cannot be opened or is held
  // by another process. Paths are external paths (platform/native_path.h).
  FileStream(const std::string& path, OpenMode mode, Share share = Share::DenyNone);
  ~FileStream() override;

  // A new, empty file without a name in the system's temporary folder, open
  // for reading and writing; it is gone when the stream is closed, also
  // after a crash. Path() describes it for messages. Raises Error when the
  // temporary folder refuses.
  static std::unique_ptr<FileStream> CreateUnnamed();

  size_t Read(void* buffer, size_t n) override;
  void Write(const void* buffer, size_t n) override;
  void Seek(uint64_t position) override { position_ = position; }
  uint64_t Position() const override { return position_; }
  uint64_t Size() const override;
  void SetSize(uint64_t size) override;
  // Forces written data to the disk (before a file is renamed into place).
  void Flush() override;

  // Copies `count` bytes from `source` at `sourceOffset` to this file at
  // `targetOffset` using the kernel's copy where it can; positions of both
  // streams are left unchanged. Raises Error when `source` ends early.
  void CopyRange(FileStream& source, uint64_t sourceOffset, uint64_t targetOffset, uint64_t count);

  // Gives the open file the name `newPath` in the same folder, replacing a
  // file of that name; the stream stays open and keeps its hold. On Windows
  // only a file this stream created (OpenMode::CreateNew) can be renamed so.
  void RenameTo(const std::string& newPath);

  const std::string& Path() const { return path_; }
  void Close();

 private:
#ifdef _WIN32
  FileStream(std::string description, void* handle) : path_(std::move(description)), handle_(handle) {}
#else
  FileStream(std::string description, int fd) : path_(std::move(description)), fd_(fd) {}
#endif

  std::string path_;
#ifdef _WIN32
  void* handle_ = nullptr;  // the file's HANDLE; nullptr once closed
#else
  int fd_ = -1;
#endif
  uint64_t position_ = 0;
};

}  // namespace kovra
