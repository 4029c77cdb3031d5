#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/scratch_folder.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

constexpr int kAttempts = 10;

std::string WithDelimiter(std::string folder) {
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

// The lock file at `path` opened (made, with `create`) without sharing:
// no other process can open it while this handle lives, and making it is
// taking it. Null when it is missing or held.
HANDLE TakeLock(const std::string& path, bool create) {
  HANDLE handle = ::CreateFileW(win32::WideText(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                create ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Removes the lock file through the handle that holds it, then closes it.
void DropLock(HANDLE handle) {
  // Its one member is spelt like a macro of windows.h.
  FILE_DISPOSITION_INFO dispose{TRUE};
  ::SetFileInformationByHandle(handle, FileDispositionInfo, &dispose, sizeof dispose);
  ::CloseHandle(handle);
}

bool IsPlainFolder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Names in `folder` matching `pattern`, "." and ".." left out.
std::vector<std::wstring> Names(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW((folder + pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

HANDLE LockEndedFolder(const std::string& folder) {
  const std::string lock = folder + kScratchLockName;
  if (::GetFileAttributesW(win32::WideText(lock).c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = ::GetLastError();
    return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ? TakeLock(lock, true) : nullptr;
  }
  return TakeLock(lock, false);
}

}  // namespace

std::string TemporaryFolder() {
  wchar_t folder[MAX_PATH + 2] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
  if (length == 0 || length > MAX_PATH + 1) return WithDelimiter(CurrentDirectory());
  return WithDelimiter(win32::NarrowText(std::wstring_view(folder, length)));
}

ScratchFolder::ScratchFolder(const std::string& parent) {
  const std::string where = parent.empty() ? TemporaryFolder() : parent;
  IoPoint(IoStep::Open, "Cannot create a folder in " + where);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string folder = CreatePrivateDirectory(where, kScratchFolderStem);
    lock_ = TakeLock(folder + kScratchLockName, true);
    if (lock_ != nullptr) {
      path_ = folder;
      return;
    }
    // A cleaner took the new folder for an ended run's and removes it.
  }
  throw Error("Cannot lock a scratch folder in " + where);
}

ScratchFolder::~ScratchFolder() {
  DropLock(static_cast<HANDLE>(lock_));
  ::RemoveDirectoryW(win32::WideText(path_).c_str());
}

std::vector<std::string> RemoveEndedScratchFolders(const std::string& parent) {
  const std::string where = parent.empty() ? TemporaryFolder() : WithDelimiter(NativePath(parent));
  const std::wstring wideWhere = win32::WideText(where);
  std::vector<std::string> removed;
  for (const std::wstring& name : Names(wideWhere, win32::WideText(std::string(kScratchFolderStem) + "*"))) {
    if (!IsPlainFolder(wideWhere + name)) continue;
    const std::string folder = where + win32::NarrowText(name) + "\\";
    HANDLE lock = LockEndedFolder(folder);
    if (lock == nullptr) continue;
    const std::wstring wideFolder = win32::WideText(folder);
    for (const std::wstring& inside : Names(wideFolder, L"*")) {
      if (inside == win32::WideText(kScratchLockName)) continue;
      const std::wstring path = wideFolder + inside;
      // Scratch files are flat; anything else makes the folder stay.
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(path.c_str());
    }
    DropLock(lock);
    if (::RemoveDirectoryW(wideFolder.c_str())) removed.push_back(folder);
  }
  return removed;
}

}  // namespace kovra
