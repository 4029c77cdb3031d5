#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/file_mask.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/win32/hidden_links.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

using win32::FailWithCode;
using win32::FailWithLastError;
using win32::NarrowText;
using win32::WideText;

std::wstring Wide(const std::string& path) { return WideText(NativePath(path)); }

DWORD Attributes(const std::string& path) {
  if (path.empty()) return INVALID_FILE_ATTRIBUTES;
  return ::GetFileAttributesW(Wide(path).c_str());
}

bool IsFolderAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The attributes a copy or a replacement carries over; the others describe
// how the file is stored, not what it is.
constexpr DWORD kCarriedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The same order as the Linux build lists in: bytes compared with ASCII
// letters folded, so listings and the work done from them match.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::wstring WithoutFinalDelimiter(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') && path[path.size() - 2] != L':') {
    path.pop_back();
  }
  return path;
}

void CreateFolderWithParents(const std::wstring& folder, const std::string& shown) {
  const std::wstring path = WithoutFinalDelimiter(folder);
  if (path.empty() || IsFolderAttributes(::GetFileAttributesW(path.c_str()))) return;
  if (::CreateDirectoryW(path.c_str(), nullptr)) return;
  DWORD err = ::GetLastError();
  if (err == ERROR_PATH_NOT_FOUND) {
    const size_t cut = path.find_last_of(L"\\/");
    if (cut != std::wstring::npos && cut > 0) {
      CreateFolderWithParents(path.substr(0, cut + 1), shown);
      if (::CreateDirectoryW(path.c_str(), nullptr)) return;
      err = ::GetLastError();
    }
  }
  // Made meanwhile by someone else: what was asked for is there.
  if (err == ERROR_ALREADY_EXISTS && IsFolderAttributes(::GetFileAttributesW(path.c_str()))) return;
  FailWithCode("Cannot create", shown, err);
}

}  // namespace

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) { return IsFolderAttributes(Attributes(path)); }

void CreateDirectories(const std::string& path) {
  if (path.empty()) throw Error("Cannot create " + path + ": no folder is named");
  CreateFolderWithParents(Wide(path), path);
}

bool IsFileHeld(const std::string& path) {
  // Opening for deletion conflicts with every handle that does not share
  // deleting: those of `DenyWrite` and `Exclusive`, and those of other
  // programs that keep the file from being replaced.
  win32::UniqueHandle probe(::CreateFileW(Wide(path).c_str(), DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return !probe && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool DeleteFile(const std::string& path) {
  if (path.empty()) return false;
  const std::wstring native = Wide(path);
  if (::DeleteFileW(native.c_str())) return true;
  // A read-only file is removed as on Linux, where the folder decides; a
  // file someone holds stays, whatever its attributes.
  const DWORD err = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (!::SetFileAttributesW(native.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return false;
    if (::DeleteFileW(native.c_str())) return true;
    ::SetFileAttributesW(native.c_str(), attributes);
  }
  return false;
}

// Renames are made with MOVEFILE_WRITE_THROUGH: they are on the disk when
// MoveFileExW returns, so the folder needs no flush of its own.
void SyncDirectory(const std::string&) {}

void RenameReplace(const std::string& from, const std::string& to) {
  IoPoint(IoStep::Rename, "Cannot rename " + from + " to " + to);
  const std::wstring source = Wide(from), target = Wide(to);
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (::MoveFileExW(source.c_str(), target.c_str(), kFlags)) return;
  DWORD err = ::GetLastError();
  // A read-only target is unprotected before it is overwritten; it keeps
  // its protection when the rename fails all the same.
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      ::SetFileAttributesW(target.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    if (::MoveFileExW(source.c_str(), target.c_str(), kFlags)) return;
    err = ::GetLastError();
    ::SetFileAttributesW(target.c_str(), attributes);
  }
  throw Error("Cannot rename " + from + " to " + to + ": " + win32::SystemErrorText(err));
}

void ClearReadOnly(const std::string& path) {
  const std::wstring native = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    ::SetFileAttributesW(native.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
}

void CopyOwnerAndMode(const std::string& from, const std::string& to) {
  const DWORD source = Attributes(from);
  if (source == INVALID_FILE_ATTRIBUTES) return;
  const std::wstring target = Wide(to);
  const DWORD current = ::GetFileAttributesW(target.c_str());
  if (current == INVALID_FILE_ATTRIBUTES) FailWithLastError("Cannot set the attributes of", to);
  DWORD wanted = ((current & ~kCarriedAttributes) | (source & kCarriedAttributes)) &
                 (kCarriedAttributes | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileAttributesW(target.c_str(), wanted)) FailWithLastError("Cannot set the attributes of", to);
}

namespace {

// What a path names, looked at without any access right to its contents:
// the link itself when `follow` is false. Null when it cannot be opened.
win32::UniqueHandle OpenToLookAt(const std::string& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return win32::UniqueHandle(::CreateFileW(Wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, flags, nullptr));
}

bool IsMissingError(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// The full path a handle is open on, as the system spells it, without the
// "\\?\" prefix; "" when the system cannot tell.
std::string SpelledFinalPath(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED);
    if (length == 0) return "";
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
      return NarrowText(path);
    }
    buffer.resize(length + 1);
  }
  return "";
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  win32::UniqueHandle file = OpenToLookAt(path.empty() ? "." : path, true);
  if (!file) {
    const DWORD err = ::GetLastError();
    if (IsMissingError(err)) return std::nullopt;
    FailWithCode("Cannot look at", path, err);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.Get(), &info)) FailWithLastError("Cannot look at", path);
  return FileIdentity{info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool IsSameFile(const std::string& a, const std::string& b) {
  try {
    const auto first = IdentityOf(a);
    return first && first == IdentityOf(b);
  } catch (const Error&) {
    return false;
  }
}

std::optional<std::string> LinkTargetOf(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '\\' || trimmed.back() == '/')) trimmed.pop_back();
  win32::UniqueHandle itself = OpenToLookAt(trimmed, false);
  if (!itself) return std::nullopt;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(itself.Get(), FileAttributeTagInfo, &tag, sizeof tag)) return std::nullopt;
  if (win32::IsLink(tag.FileAttributes, tag.ReparseTag)) {
    win32::UniqueHandle target = OpenToLookAt(trimmed, true);
    const std::string spelled = target ? SpelledFinalPath(target.Get()) : "";
    return spelled.empty() ? std::string("(a target that cannot be reached)") : spelled;
  }
  // Wine shows a Unix link as what it leads to: known by where it really is.
  if (win32::ReachedThroughLink(itself.Get(), Wide(trimmed))) return SpelledFinalPath(itself.Get());
  return std::nullopt;
}

uint64_t NameCountOf(const std::string& path) {
  win32::UniqueHandle file = OpenToLookAt(path, true);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.Get(), &info)) return 0;
  return info.nNumberOfLinks;
}

uint64_t FileLength(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) {
    FailWithLastError("Cannot get the size of", path);
  }
  return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

void TruncateFile(const std::string& path, uint64_t size) {
  win32::UniqueHandle file(::CreateFileW(Wide(path).c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) FailWithLastError("Cannot resize", path);
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!::SetFileInformationByHandle(file.Get(), FileEndOfFileInfo, &end, sizeof end)) {
    FailWithLastError("Cannot resize", path);
  }
}

namespace {

// Calls `visit` with each entry of `folder`: none when it is missing, an
// error when it is there and cannot be read to the end.
template <typename Visit>
void ForEachFolderEntry(const std::string& folder, Visit visit) {
  IoPoint(IoStep::List, "Cannot read the folder " + folder);
  if (win32::ForEachEntry(Wide(folder.empty() ? std::string(".") : folder), visit)) return;
  const DWORD err = ::GetLastError();
  // A folder name with a wildcard or another character no name may hold
  // cannot exist: that is "not there", not a failing listing.
  if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY ||
      err == ERROR_INVALID_NAME) {
    return;
  }
  throw Error("Cannot read the folder " + folder + ": " + win32::SystemErrorText(err));
}

}  // namespace

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask, MaskSyntax syntax) {
  std::vector<std::string> names;
  ForEachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    std::string name = NarrowText(entry.cFileName);
    if (MatchesMask(name, mask, syntax)) names.push_back(std::move(name));
  });
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

std::vector<std::string> ListFolders(const std::string& folder, const std::string& mask) {
  std::vector<std::string> names;
  ForEachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      return;
    }
    std::string name = NarrowText(entry.cFileName);
    if (name == "." || name == "..") return;
    if (MatchesMask(name, mask, MaskSyntax::WildcardsOnly)) names.push_back(std::move(name));
  });
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

void RenameFolder(const std::string& from, const std::string& to) {
  IoPoint(IoStep::Rename, "Cannot rename " + from + " to " + to);
  if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    throw Error("Cannot rename " + from + " to " + to + ": " + win32::SystemErrorText(::GetLastError()));
  }
}

std::string ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return NarrowText(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string CurrentDirectory() {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) break;
    std::vector<wchar_t> buffer(needed);
    const DWORD length = ::GetCurrentDirectoryW(needed, buffer.data());
    if (length > 0 && length < needed) return NarrowText(std::wstring_view(buffer.data(), length));
  }
  return ".";
}

}  // namespace kovra
