#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/scratch_folder.h"

namespace kovra {

namespace {

namespace fs = std::filesystem;

constexpr int kAttempts = 10;

std::string WithDelimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// True while `fd` is the file that `path` names: a cleaner may have removed
// the name between our open and our lock.
bool StillNamed(int fd, const std::string& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The lock file at `path` opened (made, with `create`) and locked without
// waiting; -1 when it is missing, held, or was removed meanwhile.
int TakeLock(const std::string& path, bool create) {
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(fd, path)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Names in `folder` starting with `stem`; none when it cannot be read.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& stem) {
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.rfind(stem, 0) == 0) names.push_back(std::move(name));
  }
  return names;
}

bool IsOwnFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Locks the scratch folder of an ended run: its lock file, or a new one
// when the run ended before it made its own. -1 while a run holds it.
int LockEndedFolder(const std::string& folder) {
  const std::string lock = folder + kScratchLockName;
  struct stat st {};
  if (::lstat(lock.c_str(), &st) != 0) return errno == ENOENT ? TakeLock(lock, true) : -1;
  return TakeLock(lock, false);
}

}  // namespace

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return WithDelimiter(folder != nullptr && *folder != '\0' ? folder : "/tmp");
}

ScratchFolder::ScratchFolder(const std::string& parent) {
  const std::string where = parent.empty() ? TemporaryFolder() : parent;
  IoPoint(IoStep::Open, "Cannot create a folder in " + where);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string folder = CreatePrivateDirectory(where, kScratchFolderStem);
    lock_ = TakeLock(folder + kScratchLockName, true);
    if (lock_ >= 0) {
      path_ = folder;
      return;
    }
    // A cleaner took the new folder for an ended run's and removes it.
  }
  throw Error("Cannot lock a scratch folder in " + where);
}

ScratchFolder::~ScratchFolder() {
  ::unlink((path_ + kScratchLockName).c_str());
  ::close(lock_);
  ::rmdir(path_.c_str());
}

std::vector<std::string> RemoveEndedScratchFolders(const std::string& parent) {
  const std::string where = parent.empty() ? TemporaryFolder() : WithDelimiter(NativePath(parent));
  std::vector<std::string> removed;
  for (const std::string& name : NamesStartingWith(where, kScratchFolderStem)) {
    const std::string folder = where + name + "/";
    if (!IsOwnFolder(where + name)) continue;
    const int lock = LockEndedFolder(folder);
    if (lock < 0) continue;
    std::error_code ec;
    for (const std::string& inside : NamesStartingWith(folder, "")) {
      if (inside != kScratchLockName) fs::remove_all(folder + inside, ec);
    }
    ::unlink((folder + kScratchLockName).c_str());
    ::close(lock);
    if (::rmdir(folder.c_str()) == 0) removed.push_back(folder);
  }
  return removed;
}

}  // namespace kovra
