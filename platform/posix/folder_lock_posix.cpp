#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/folder_lock.h"
#include "platform/interruption.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

// The lock file is opened by name inside the folder's own descriptor, never
// through a link, and never waits on a named pipe planted under its name.
constexpr int kLockFileFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
constexpr useconds_t kWaitMicroseconds = 20000;

void Lock(int fd, FolderLockMode mode, const std::string& folder, const std::function<void()>& onWait) {
  const int operation = mode == FolderLockMode::Exclusive ? LOCK_EX : LOCK_SH;
  if (::flock(fd, operation | LOCK_NB) == 0) return;
  if (errno != EWOULDBLOCK) throw Error("Cannot lock " + folder + ": " + std::strerror(errno));
  if (onWait) onWait();
  // Tried again and again rather than blocked on, so that a request to stop
  // the run is seen while it waits.
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) throw Error("Cannot lock " + folder + ": " + std::strerror(errno));
    ThrowIfInterrupted();
    ::usleep(kWaitMicroseconds);
  }
}

std::string LinkTarget(int folderFd) {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlinkat(folderFd, kFolderLockName, buffer.data(), buffer.size());
  return length < 0 ? std::string("(a target that cannot be read)") : std::string(buffer.data(), size_t(length));
}

// What stands under the lock file's name when it is no plain file; "" when
// it is one or nothing is there.
std::string Oddity(int folderFd) {
  struct stat st {};
  if (::fstatat(folderFd, kFolderLockName, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "a symbolic link to " + LinkTarget(folderFd);
  if (S_ISDIR(st.st_mode)) return "a folder";
  return "not a plain file";
}

// `onWait` once, however many of the two locks wait.
std::function<void()> Once(const std::function<void()>& onWait) {
  if (!onWait) return {};
  return [onWait, said = false]() mutable {
    if (!said) onWait();
    said = true;
  };
}

[[noreturn]] void RefuseOddLockFile(const std::string& folder, const std::string& oddity) {
  throw Error("Cannot lock " + folder + ": " + folder + kFolderLockName + " is " + oddity +
              ", not the lock file kovra makes; remove it");
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, FolderLockMode mode, const std::function<void()>& onWait)
    : folder_(folder), mode_(mode) {
  IoPoint(IoStep::Lock, "Cannot lock " + folder);
  const std::string native = NativePath(folder.empty() ? std::string(".") : folder);
  folderFd_ = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0) throw Error("Cannot lock " + folder + ": " + std::strerror(errno));
  try {
    fd_ = ::openat(folderFd_, kFolderLockName, O_RDWR | O_CREAT | kLockFileFlags, 0666);
    if (fd_ < 0 && mode == FolderLockMode::Shared) {
      fd_ = ::openat(folderFd_, kFolderLockName, O_RDONLY | kLockFileFlags);
    }
    const int openError = errno;
    if (const std::string oddity = Oddity(folderFd_); !oddity.empty()) RefuseOddLockFile(folder, oddity);
    // Nobody can change a folder where no one can make the file: a reader
    // holds the folder alone.
    if (fd_ < 0 && mode == FolderLockMode::Exclusive) {
      throw Error("Cannot lock " + folder + ": " + std::strerror(openError));
    }
    // The file first, then the folder, always in that order: nobody waits
    // for the file while holding the folder.
    const std::function<void()> wait = Once(onWait);
    if (fd_ >= 0) Lock(fd_, mode, folder, wait);
    Lock(folderFd_, mode, folder, wait);
  } catch (...) {
    if (fd_ >= 0) ::close(fd_);
    ::close(folderFd_);
    fd_ = folderFd_ = -1;
    throw;
  }
}

FolderLock::~FolderLock() {
  // Closing also releases the locks.
  if (fd_ >= 0) ::close(fd_);
  if (folderFd_ >= 0) ::close(folderFd_);
}

void FolderLock::Change(FolderLockMode mode, const std::function<void()>& onWait) {
  if (mode == mode_) return;
  IoPoint(IoStep::Lock, "Cannot lock " + folder_);
  if (folderFd_ >= 0) {
    const std::function<void()> wait = Once(onWait);
    // The folder's lock goes while the file's changes, as they are taken in
    // that order.
    if (fd_ >= 0) {
      ::flock(folderFd_, LOCK_UN);
      Lock(fd_, mode, folder_, wait);
    }
    Lock(folderFd_, mode, folder_, wait);
  }
  mode_ = mode;
}

bool FolderLock::StillInPlace() const {
  if (fd_ < 0 || folderFd_ < 0) return true;
  struct stat held {}, named {};
  if (::fstat(fd_, &held) != 0) return false;
  if (::fstatat(folderFd_, kFolderLockName, &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace kovra
