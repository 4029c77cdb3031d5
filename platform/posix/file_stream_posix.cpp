/*
 * Wraps a POSIX file descriptor as a positioned stream. Every read and write goes through pread or
 * pwrite at position_ and then advances it, so the descriptor's own offset is never used. The
 * constructor opens the file, rejects folders, takes an flock for the requested sharing and only
 * then truncates. CreateUnnamed makes a nameless temporary file instead. Failures throw Error, or
 * FileHeldError when another process holds the lock, and Close releases both the descriptor and
 * its lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/file_stream.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

// Builds a message from the action, the path and the system's text for err; callers copy errno
// first wherever a close or unlink could change it.
[[noreturn]] void Fail(const std::string& what, const std::string& path, int err) {
  throw Error(what + " " + path + ": " + std::strerror(err));
}

}  // namespace

FileStream::FileStream(const std::string& path, OpenMode mode, Share share) : path_(path) {
  IoPoint(IoStep::Open, "Cannot open " + path);
  // A lock step is passed only when a lock will actually be taken below.
  if (share != Share::DenyNone) IoPoint(IoStep::Lock, "Cannot lock " + path);
  std::string native = NativePath(path);
  // O_CLOEXEC keeps the descriptor, and with it the flock, out of programs started through exec.
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    // No O_TRUNC: the file is emptied only once its lock is ours, so a file
    // another kovra holds is never cut.
    case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT; break;
    // O_EXCL makes open fail when the name already exists, so this mode never reuses a file.
    case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
  }
  // 0644 applies only when the file is created, and the process umask can still narrow it.
  fd_ = ::open(native.c_str(), flags, 0644);
  if (fd_ < 0) Fail("Cannot open", path, errno);
  struct stat st {};
  // A folder can be opened read-only, so its type is checked with fstat; if fstat itself fails,
  // the stream is kept.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw Error("Cannot open " + path + ": it is a folder");
  }
  // A reader that only keeps writers out shares its hold with other such
  // readers, as Windows lets two handles that both deny writing read a file.
  const int lock = mode == OpenMode::Read && share == Share::DenyWrite ? LOCK_SH : LOCK_EX;
  // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK instead of waiting for the
  // holder.
  if (share != Share::DenyNone && ::flock(fd_, lock | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd_);
    fd_ = -1;
    // O_EXCL made the file for this open alone: leave nothing behind.
    if (mode == OpenMode::CreateNew) ::unlink(native.c_str());
    // EWOULDBLOCK means another lock is held, and it becomes FileHeldError so a busy file is told
    // apart from other failures.
    if (err == EWOULDBLOCK) throw FileHeldError("Cannot open " + path + ": it is in use by another process");
    Fail("Cannot lock", path, err);
  }
  if (mode == OpenMode::CreateTruncate && ::ftruncate(fd_, 0) != 0) {
    int err = errno;
    // Close releases the descriptor and the lock before the error is thrown, so nothing stays
    // open.
    Close();
    Fail("Cannot truncate", path, err);
  }
}

// Tries an O_TMPFILE file, which has no name from the start, and falls back to mkostemp followed
// by unlink; either way the file vanishes when its descriptor closes.
std::unique_ptr<FileStream> FileStream::CreateUnnamed() {
  std::error_code ec;
  std::string folder = std::filesystem::temp_directory_path(ec).string();
  // An unreadable or empty temporary path falls back to /tmp.
  if (ec || folder.empty()) folder = "/tmp";
  IoPoint(IoStep::Open, "Cannot create a temporary file in " + folder);
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // File systems without O_TMPFILE: a named file, unlinked at once.
    std::string pattern = folder + "/kovra-XXXXXX";
    // mkostemp replaces the six X characters in place, so pattern then holds the real name that
    // the unlink removes.
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) Fail("Cannot create a temporary file in", folder, errno);
    ::unlink(pattern.c_str());
  }
  // This path is text for error messages only; no file carries that name.
  return std::unique_ptr<FileStream>(new FileStream("a temporary file in " + folder, fd));
}

FileStream::~FileStream() { Close(); }

void FileStream::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also releases the lock
    // Setting fd_ to -1 makes a second call, including the destructor's, do nothing.
    fd_ = -1;
  }
}

void FileStream::RenameTo(const std::string& newPath) {
  IoPoint(IoStep::Rename, "Cannot rename " + path_ + " to " + newPath);
  if (::rename(NativePath(path_).c_str(), NativePath(newPath).c_str()) != 0) {
    throw Error("Cannot rename " + path_ + " to " + newPath + ": " + std::strerror(errno));
  }
  // path_ changes only after rename succeeds, so a failed rename leaves messages naming the old
  // path.
  path_ = newPath;
}

// Returns what one pread gave, which may be fewer than n bytes; 0 means the end of the file.
size_t FileStream::Read(void* buffer, size_t n) {
  if (fd_ < 0) throw Error("Read from closed file " + path_);
  IoPoint(IoStep::Read, "Cannot read " + path_);
  while (true) {
    ssize_t got = ::pread(fd_, buffer, n, static_cast<off_t>(position_));
    if (got >= 0) {
      position_ += static_cast<uint64_t>(got);
      return static_cast<size_t>(got);
    }
    // EINTR retries the same pread at the unchanged position, and any other error throws.
    if (errno != EINTR) Fail("Cannot read", path_, errno);
  }
}

// Loops because pwrite may write fewer bytes than asked; for example, 10 bytes written as 6 then 4
// move position_ on by 10.
void FileStream::Write(const void* buffer, size_t n) {
  if (fd_ < 0) throw Error("Write to closed file " + path_);
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (n > 0) {
    ssize_t put = ::pwrite(fd_, p, n, static_cast<off_t>(position_));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", path_, errno);
    }
    p += put;
    n -= static_cast<size_t>(put);
    position_ += static_cast<uint64_t>(put);
  }
}

uint64_t FileStream::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw Error("Cannot get the size of " + path_);
  return static_cast<uint64_t>(st.st_size);
}

void FileStream::SetSize(uint64_t size) {
  // ftruncate leaves position_ untouched, so a later Write beyond the new size leaves a gap that
  // reads as zeros.
  if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) Fail("Cannot resize", path_, errno);
}

void FileStream::Flush() {
  // A closed stream flushes nothing and does not throw.
  if (fd_ >= 0 && ::fsync(fd_) != 0) Fail("Cannot flush", path_, errno);
}

// Copies count bytes from source at sourceOffset to this file at targetOffset, first with
// copy_file_range inside the kernel and then by hand for whatever remains. Both streams' positions
// end as they were.
void FileStream::CopyRange(FileStream& source, uint64_t sourceOffset, uint64_t targetOffset,
                           uint64_t count) {
  IoPoint(IoStep::Read, "Cannot read " + source.path_);
  auto in = static_cast<off_t>(sourceOffset);
  auto out = static_cast<off_t>(targetOffset);
  while (count > 0) {
    // Each kernel call is capped at 1 << 30 bytes, and copy_file_range advances in and out itself.
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, uint64_t{1} << 30));
    ssize_t done = ::copy_file_range(source.fd_, &in, fd_, &out, chunk, 0);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) break;  // not supported here, or the source ended: finish by hand
    count -= static_cast<uint64_t>(done);
  }
  if (count == 0) return;
  // The buffer holds at most 4 << 20 bytes and less when less remains; for example, 100 bytes left
  // give a 100-byte buffer.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(count, uint64_t{4} << 20)));
  uint64_t savedSource = source.position_, savedTarget = position_;
  // The hand copy resumes where the kernel copy stopped, by moving both positions to in and out.
  source.position_ = static_cast<uint64_t>(in);
  position_ = static_cast<uint64_t>(out);
  try {
    while (count > 0) {
      size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, block.size()));
      source.ReadExact(block.data(), chunk);
      Write(block.data(), chunk);
      count -= chunk;
    }
  } catch (...) {
    // Positions are restored on failure as well before the exception goes on.
    source.position_ = savedSource;
    position_ = savedTarget;
    throw;
  }
  source.position_ = savedSource;
  position_ = savedTarget;
}

}  // namespace kovra
