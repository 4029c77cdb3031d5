#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/interruption.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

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

}  // namespace

FolderLock::FolderLock(const std::string& folder, FolderLockMode mode, const std::function<void()>& onWait)
    : folder_(folder), mode_(mode) {
  const std::string path = NativePath(folder + kFolderLockName);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0 && mode == FolderLockMode::Shared) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;  // nobody can change a folder where no one can make the file
  }
  if (fd_ < 0) throw Error("Cannot lock " + folder + ": " + std::strerror(errno));
  try {
    Lock(fd_, mode, folder, onWait);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // also releases the lock
}

void FolderLock::Change(FolderLockMode mode, const std::function<void()>& onWait) {
  if (mode == mode_) return;
  if (fd_ >= 0) Lock(fd_, mode, folder_, onWait);
  mode_ = mode;
}

}  // namespace kovra
