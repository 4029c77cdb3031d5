#include "platform/error.h"
#include "platform/folder_lock.h"
#include "platform/interruption.h"
#include "platform/native_path.h"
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

}  // namespace

FolderLock::FolderLock(const std::string& folder, FolderLockMode mode, const std::function<void()>& onWait)
    : folder_(folder), mode_(mode) {
  const std::wstring path = win32::WideText(NativePath(folder + kFolderLockName));
  // Shared with everyone in every way: the lock is the byte range, not the open.
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && mode == FolderLockMode::Shared) {
    file = ::CreateFileW(path.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;  // nobody can change a folder where no one can make the file
  }
  if (file == INVALID_HANDLE_VALUE) win32::FailWithLastError("Cannot lock", folder);
  try {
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
  if (handle_) {
    // Windows keeps both locks when one is added: the old one goes first.
    Unlock(Native(handle_));
    Lock(Native(handle_), mode, folder_, onWait);
  }
  mode_ = mode;
}

}  // namespace kovra
