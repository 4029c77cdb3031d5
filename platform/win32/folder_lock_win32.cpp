#include <optional>
#include <tuple>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/folder_lock.h"
#include "platform/interruption.h"
#include "platform/native_path.h"
#include "platform/win32/hidden_links.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

// One byte far past any content locks the whole folder; the file stays empty.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kWaitMilliseconds = 20;

HANDLE Native(void* handle) { return static_cast<HANDLE>(handle); }

bool TryLock(HANDLE file, FolderLockMode mode, DWORD extraFlags, DWORD& err) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = (mode == FolderLockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | extraFlags;
  if (::LockFileEx(file, flags, 0, 1, 0, &at)) return true;
  err = ::GetLastError();
  return false;
}

void Unlock(HANDLE file) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

void Lock(HANDLE file, FolderLockMode mode, const std::string& folder, const std::function<void()>& onWait) {
  DWORD err = 0;
  if (TryLock(file, mode, LOCKFILE_FAIL_IMMEDIATELY, err)) return;
  if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) win32::FailWithCode("Cannot lock", folder, err);
  if (onWait) onWait();
  // Tried again and again rather than blocked on, so that a request to stop
  // the run is seen while it waits.
  while (!TryLock(file, mode, LOCKFILE_FAIL_IMMEDIATELY, err)) {
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) win32::FailWithCode("Cannot lock", folder, err);
    ThrowIfInterrupted();
    ::Sleep(kWaitMilliseconds);
  }
}

// What stands under the lock file's name when it is no plain file; "" when
// it is one or cannot be looked at.
std::string Oddity(const std::wstring& path, HANDLE opened) {
  win32::UniqueHandle itself;
  if (!opened) {
    itself = win32::UniqueHandle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                               nullptr));
    opened = itself.Get();
  }
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!opened || !::GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag)) return "";
  if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "a link";
  if (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder";
  if (win32::ReachedThroughLink(opened, path)) return "a link";
  return "";
}

[[noreturn]] void RefuseOddLockFile(const std::string& folder, const std::string& oddity) {
  throw Error("Cannot lock " + folder + ": " + folder + kFolderLockName + " is " + oddity +
              ", not the lock file kovra makes; remove it");
}

std::optional<std::tuple<DWORD, DWORD, DWORD>> IdentityOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file, &info)) return std::nullopt;
  return std::make_tuple(info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow);
}

}  // namespace

FolderLock::FolderLock(const std::string& folder, FolderLockMode mode, const std::function<void()>& onWait)
    : folder_(folder), mode_(mode) {
  IoPoint(IoStep::Lock, "Cannot lock " + folder);
  const std::wstring path = win32::WideText(NativePath(folder + kFolderLockName));
  // Shared for reading and writing with every other run: the lock is the
  // byte range, not the open. Not for deleting: while any run holds it, the
  // file can be neither removed nor renamed. A link is opened as itself.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  if (const std::string oddity = Oddity(path, nullptr); !oddity.empty()) RefuseOddLockFile(folder, oddity);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS, kFlags, nullptr);
  if (file == INVALID_HANDLE_VALUE && mode == FolderLockMode::Shared) {
    file = ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, kFlags, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (const std::string oddity = Oddity(path, nullptr); !oddity.empty()) RefuseOddLockFile(folder, oddity);
    if (mode == FolderLockMode::Shared) return;  // nobody can change a folder where no one can make the file
    win32::FailWithCode("Cannot lock", folder, err);
  }
  try {
    if (const std::string oddity = Oddity(path, file); !oddity.empty()) RefuseOddLockFile(folder, oddity);
    Lock(file, mode, folder, onWait);
  } catch (...) {
    ::CloseHandle(file);
    throw;
  }
  handle_ = file;
}

FolderLock::~FolderLock() {
  if (handle_) ::CloseHandle(Native(handle_));  // also releases the lock
}

void FolderLock::Change(FolderLockMode mode, const std::function<void()>& onWait) {
  if (mode == mode_) return;
  IoPoint(IoStep::Lock, "Cannot lock " + folder_);
  if (handle_) {
    // Windows keeps both locks when one is added: the old one goes first.
    Unlock(Native(handle_));
    Lock(Native(handle_), mode, folder_, onWait);
  }
  mode_ = mode;
}

bool FolderLock::StillInPlace() const {
  if (!handle_) return true;
  const std::wstring path = win32::WideText(NativePath(folder_ + kFolderLockName));
  win32::UniqueHandle named(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!named) return false;
  const auto held = IdentityOfHandle(Native(handle_));
  return held && held == IdentityOfHandle(named.Get());
}

}  // namespace kovra
