#pragma once
// Scratch folders: one per run, in the system's temporary folder, for files
// that live only as long as the run. While a run uses its folder it holds the
// lock file inside it, so a later run tells a folder whose run has ended
// (killed, crashed) from one in use, and removes only the former.
//
// The lock is taken so that neither side can mistake the other: a run makes
// its lock file exclusively and then checks that the file it locked is
// still the one of that name; a cleaner that finds a folder without a lock
// file makes one itself before it removes anything, so a run that was just
// about to lock that folder fails and makes a new one.
#include <string>
#include <vector>

namespace kovra {

inline constexpr const char* kScratchFolderStem = "~kovra_";
inline constexpr const char* kScratchLockName = "~kovra-scratch-lock";

// The system's temporary folder, with a final delimiter: TMPDIR (else
// /tmp) on Linux; the Windows temporary folder (TMP, TEMP, ...) on Windows.
std::string TemporaryFolder();

class ScratchFolder {
 public:
  // Makes a new folder "~kovra_" + a unique suffix in `parent` ("" = the
  // temporary folder), open to the user alone, and takes its lock. Raises
  // Error naming `parent` when none can be made.
  explicit ScratchFolder(const std::string& parent = "");
  // Releases the lock, removes the lock file, and the folder when it is
  // empty: files the owner left in it stay, for the next run to remove.
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder, with a final delimiter.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
#ifdef _WIN32
  void* lock_ = nullptr;  // the lock file's HANDLE, open without sharing
#else
  int lock_ = -1;  // the lock file, under flock
#endif
};

// Removes, with everything in it, each scratch folder in `parent` ("" = the
// temporary folder) whose run has ended, and returns their paths. A folder
// whose lock is held (by any process, this one included), a link, a file of
// that name and, on Linux, a folder of another user are left alone. Never
// raises.
std::vector<std::string> RemoveEndedScratchFolders(const std::string& parent = "");

}  // namespace kovra
