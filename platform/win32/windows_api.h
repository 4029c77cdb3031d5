#pragma once
// The Windows API for the files of this folder, and nowhere else. Some of
// its function names are macros ("DeleteFile", "ReplaceFile") that would rename
// the platform functions of the same names; they are undefined here, and
// the API's own functions are always called by their wide names.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winioctl.h>

#undef DeleteFile
#undef CopyFile
#undef MoveFile
#undef ReplaceFile
#undef CreateDirectory
#undef RemoveDirectory
#undef GetCurrentDirectory

#include <string>
#include <string_view>
#include <utility>

namespace kovra::win32 {

// A kernel handle (file, folder) closed when the object ends. An invalid
// handle is held as nullptr, whichever way the API reported it.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { Reset(); }

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() {
    if (handle_) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

// A folder search of FindFirstFileExW, closed when the object ends.
class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::FindClose(handle_);
  }
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// A symbolic link or junction: a name for something elsewhere, which folder
// walks remove or copy as it is and never follow. Other reparse points
// (files kept in the cloud, deduplicated files) are ordinary files.
inline bool IsLink(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(reparseTag);
}
inline bool IsLink(const WIN32_FIND_DATAW& entry) { return IsLink(entry.dwFileAttributes, entry.dwReserved0); }

// Lists `folder` (without "." and ".."): calls `visit` with each entry.
// False when the folder cannot be listed; the error is GetLastError().
template <typename Visit>
bool ForEachEntry(const std::wstring& folder, Visit visit) {
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  FindHandle search(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH));
  if (!search.Valid()) return false;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") visit(entry);
  } while (::FindNextFileW(search.Get(), &entry));
  if (::GetLastError() != ERROR_NO_MORE_FILES) return false;
  return true;
}

}  // namespace kovra::win32
