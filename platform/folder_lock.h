#pragma once
// A lock on a folder that runs of this program take before they work in it:
// the file "~kovra-lock" in the folder (created once, never removed), locked
// with flock on Linux and LockFileEx on Windows. On Linux the folder itself
// is locked as well (flock on its own descriptor), so that a lock file
// removed by hand during a run lets no second run in; on Windows the lock
// file is held open without sharing deletion, so that it cannot be removed.
// The system drops the lock when the process ends, however it ends.
#include <functional>
#include <string>

namespace kovra {

inline constexpr const char* kFolderLockName = "~kovra-lock";

enum class FolderLockMode { Shared, Exclusive };

class FolderLock {
 public:
  // Takes the lock on `folder` (ending with a delimiter), waiting as long as
  // another process holds it in a conflicting mode; `onWait` is called once,
  // before the wait, when there is one. The lock file is opened without
  // following a link. A shared lock on a folder where the lock file cannot
  // be made (a read-only medium) is taken as granted on the folder alone.
  // Raises Error naming the folder when the lock file cannot be opened for
  // an exclusive lock, or the system refuses the lock; naming the lock
  // file when it is a symbolic link, a folder or anything but a plain file;
  // InterruptedError when the run is asked to stop while it waits
  // (platform/interruption.h).
  FolderLock(const std::string& folder, FolderLockMode mode, const std::function<void()>& onWait = {});
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Changes the mode of the lock held, waiting as the constructor does. On
  // Linux the change is not atomic: another process may take the folder in
  // between.
  void Change(FolderLockMode mode, const std::function<void()>& onWait = {});
  FolderLockMode Mode() const { return mode_; }
  const std::string& Folder() const { return folder_; }
  // False when the folder's "~kovra-lock" is no longer the file this lock
  // holds: removed or replaced since it was taken. Never raises.
  bool StillInPlace() const;

 private:
  std::string folder_;
  FolderLockMode mode_;
#ifdef _WIN32
  void* handle_ = nullptr;  // the lock file's HANDLE; nullptr when granted without one
#else
  int fd_ = -1;        // the lock file; -1 when granted without one
  int folderFd_ = -1;  // the folder itself
#endif
};

}  // namespace kovra
