#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/delete_tree.h"
#include "platform/error.h"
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
using win32::UniqueHandle;
using win32::WideText;

// Under Wine a Unix symbolic link shows as what it leads to, and removing
// it removes that instead (platform/win32/hidden_links.h).
constexpr const char* kHiddenLink = "a link that cannot be removed here without deleting what it leads to";

struct Identity {
  DWORD volume = 0;
  uint64_t index = 0;
  bool operator==(const Identity&) const = default;
};

// What a handle is open on: its attributes, reparse tag and identity.
struct Looked {
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  Identity id;
  bool IsLink() const { return win32::IsLink(attributes, reparseTag); }
  bool IsFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};

bool Look(HANDLE handle, Looked& looked) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      !::GetFileInformationByHandle(handle, &info)) {
    return false;
  }
  looked.attributes = tag.FileAttributes;
  looked.reparseTag = tag.ReparseTag;
  looked.id = {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  return true;
}

// Opens without following a link. A handle taken to delete shares no
// deleting, so nobody renames or swaps the entry while it is held.
// A folder is opened so that it can be listed through the handle; a file
// only as far as looking at it (and deleting it) needs.
UniqueHandle Open(const std::wstring& path, bool forDeleting, bool follow = false, bool folder = true) {
  const DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE | (folder ? FILE_LIST_DIRECTORY : 0) |
                       (forDeleting ? DELETE | FILE_WRITE_ATTRIBUTES : 0);
  const DWORD share = forDeleting ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                  : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return UniqueHandle(::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
}

// A junction that mounts a volume ("\??\Volume{...}\") rather than naming
// a folder: another file system inside the tree.
bool IsMountedVolume(HANDLE handle, const Looked& looked) {
  if (!(looked.attributes & FILE_ATTRIBUTE_REPARSE_POINT) || looked.reparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
    return false;
  }
  std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  if (!::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &size, nullptr) ||
      size < 16) {
    return false;
  }
  // REPARSE_DATA_BUFFER of a mount point: tag, lengths, then the offset
  // and length of the substitute name and the names themselves.
  const uint16_t offset = static_cast<uint16_t>(data[8] | (data[9] << 8));
  const uint16_t length = static_cast<uint16_t>(data[10] | (data[11] << 8));
  if (16u + offset + length > size) return false;
  std::wstring name(length / sizeof(wchar_t), L'\0');
  std::memcpy(name.data(), data.data() + 16 + offset, length);
  return name.starts_with(L"\\??\\Volume{");
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

bool IsDriveRoot(const std::wstring& path) { return path.size() == 3 && path[1] == L':' && path[2] == L'\\'; }

// Absolute, "." and ".." resolved by name, no final delimiter except after
// a drive ("C:\").
std::wstring Lexical(const std::string& path) {
  std::wstring full = WideText(FullNativePath(path));
  while (full.size() > 1 && full.back() == L'\\' && !IsDriveRoot(full)) full.pop_back();
  return full;
}

// Whether `path` lies below `folder`; both upper-cased.
bool Holds(const std::wstring& folder, const std::wstring& path) {
  if (path.size() <= folder.size() || !path.starts_with(folder)) return false;
  return folder.back() == L'\\' || path[folder.size()] == L'\\';
}

struct Kept {
  std::wstring path;  // lexical, upper-cased
  std::string what;
  bool exists = false;
  Identity id;  // the folder it leads to, when it exists
};

std::vector<Kept> Prepare(const std::vector<KeptFolder>& folders) {
  std::vector<Kept> kept;
  for (const KeptFolder& folder : folders) {
    if (folder.path.empty()) continue;
    Kept k;
    const std::wstring lexical = Lexical(folder.path);
    k.path = Upper(lexical);
    k.what = folder.what;
    UniqueHandle handle = Open(lexical, false, true);
    Looked looked;
    k.exists = handle && Look(handle.Get(), looked) && looked.IsFolder();
    k.id = looked.id;
    kept.push_back(std::move(k));
  }
  return kept;
}

void ClearReadOnly(HANDLE handle, const Looked& looked, const std::string& shown) {
  if (!(looked.attributes & FILE_ATTRIBUTE_READONLY)) return;
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = looked.attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
    FailWithLastError("Cannot unprotect", shown);
  }
}

// Deleted when the handle closes: a write-protected entry is unprotected
// first, as the shell deletes without asking.
void MarkDeleted(HANDLE handle, const Looked& looked, const std::string& shown) {
  ClearReadOnly(handle, looked, shown);
  FILE_DISPOSITION_INFO disposition{TRUE};  // its one member's name is one of the API's macros
  if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition)) {
    FailWithLastError("Cannot delete", shown);
  }
}

// The names in an open folder (without "." and ".."), read from the handle
// itself before anything in it changes.
struct Name {
  std::wstring name;
  bool folder = false;  // as listed; the handle opened on it has the last word
};

std::vector<Name> Names(HANDLE folder, const std::string& shown) {
  std::vector<Name> names;
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS request = FileFullDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(folder, request, buffer.data(), static_cast<DWORD>(buffer.size()))) {
      if (::GetLastError() == ERROR_NO_MORE_FILES) break;
      FailWithLastError("Cannot read", shown);
    }
    request = FileFullDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + at);
      std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") {
        names.push_back({std::move(name), (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
      }
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return names;
}

// Goes through the tree below a folder without following any link or
// junction. It refuses (raising Error) a mounted volume or a kept folder
// inside; when `remove` is set it deletes each entry after looking at it,
// folders after their contents. Every folder on the way stays open, so
// none can be swapped for a link while its contents are deleted.
class TreeWalk {
 public:
  TreeWalk(const std::vector<Kept>& kept, bool remove) : kept_(kept), remove_(remove) {}

  void Walk(HANDLE folderHandle, const std::wstring& folder, const std::string& shown) {
    const std::wstring folderFinal = win32::FinalPathOf(folderHandle).value_or(std::wstring());
    for (const Name& listed : Names(folderHandle, shown)) {
      const std::wstring& name = listed.name;
      const std::wstring child = folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
      const std::string childShown = shown + kPathDelimiter + NarrowText(name);
      UniqueHandle handle = Open(child, remove_, false, listed.folder);
      if (!handle) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) continue;  // gone already
        FailWithCode("Cannot open", childShown, err);
      }
      Looked looked;
      if (!Look(handle.Get(), looked)) FailWithLastError("Cannot read", childShown);
      if (IsMountedVolume(handle.Get(), looked)) throw Error("it holds the mounted file system " + childShown);
      if (!looked.IsLink() && win32::ReachedThroughLink(handle.Get(), folderFinal, name)) {
        throw Error("it holds " + childShown + ", " + kHiddenLink);
      }
      if (looked.IsFolder() && !looked.IsLink()) {
        for (const Kept& k : kept_) {
          if (k.exists && k.id == looked.id) throw Error("it holds " + k.what + " (" + childShown + ")");
        }
        Walk(handle.Get(), child, childShown);
      }
      if (remove_) MarkDeleted(handle.Get(), looked, childShown);
    }
  }

 private:
  const std::vector<Kept>& kept_;
  bool remove_;
};

// What the path names: the link itself or the folder.
struct Target {
  std::wstring path;  // lexical
  std::string shown;
  Looked looked;
  bool link = false;
};

std::optional<std::string> Examine(const std::string& folder, Target& target) {
  if (folder.empty()) return "no folder is named";
  target.path = Lexical(folder);
  target.shown = NarrowText(target.path);
  UniqueHandle handle = Open(target.path, false);
  if (!handle) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return std::string("it does not exist");
    return win32::SystemErrorText(err);
  }
  if (!Look(handle.Get(), target.looked)) return win32::SystemErrorText(::GetLastError());
  if (IsMountedVolume(handle.Get(), target.looked)) return std::string("it is the root of a mounted file system");
  target.link = target.looked.IsLink();
  if (!target.link && win32::ReachedThroughLink(handle.Get(), target.path)) return "it is " + std::string(kHiddenLink);
  if (target.link) {
    UniqueHandle followed = Open(target.path, false, true);
    Looked leadsTo;
    if (!followed || !Look(followed.Get(), leadsTo) || !leadsTo.IsFolder()) return std::string("it is not a folder");
  } else if (!target.looked.IsFolder()) {
    return std::string("it is not a folder");
  }
  return std::nullopt;
}

std::optional<std::string> Refusal(const Target& target, const std::vector<Kept>& kept) {
  const std::wstring path = Upper(target.path);
  if (!target.link) {
    if (IsDriveRoot(target.path)) return std::string("it is the root of the file system");
    wchar_t volume[MAX_PATH + 1];
    if (::GetVolumePathNameW(target.path.c_str(), volume, MAX_PATH + 1)) {
      std::wstring root = volume;
      while (!root.empty() && root.back() == L'\\') root.pop_back();
      if (Upper(root) == path) return std::string("it is the root of a mounted file system");
    }
  }
  // A link is only a name: removing it touches nothing it leads to, so it
  // is judged by its path alone.
  for (const Kept& k : kept) {
    if (path == k.path || (!target.link && k.exists && k.id == target.looked.id)) return "it is " + k.what;
  }
  for (const Kept& k : kept) {
    if (Holds(path, k.path)) return "it holds " + k.what;
  }
  if (target.link) return std::nullopt;
  UniqueHandle top = Open(target.path, false);
  if (!top) return "cannot open it: " + win32::SystemErrorText(::GetLastError());
  try {
    TreeWalk(kept, false).Walk(top.Get(), target.path, target.shown);
  } catch (const Error& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::string Environment(const wchar_t* name) {
  const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(name, value.data(), needed);
  if (length == 0 || length >= needed) return {};
  value.resize(length);
  return NarrowText(value);
}

}  // namespace

std::vector<KeptFolder> SystemKeptFolders() {
  std::vector<KeptFolder> kept;
  wchar_t drives[512];
  const DWORD length = ::GetLogicalDriveStringsW(sizeof drives / sizeof drives[0], drives);
  if (length > 0 && length < sizeof drives / sizeof drives[0]) {
    for (const wchar_t* drive = drives; *drive; drive += std::wcslen(drive) + 1) {
      const std::string root = NarrowText(drive);
      kept.push_back({root, "drive " + root.substr(0, 2)});
    }
  }
  if (std::string profile = Environment(L"USERPROFILE"); !profile.empty()) kept.push_back({profile, "the home folder"});
  if (std::string drive = Environment(L"HOMEDRIVE"), path = Environment(L"HOMEPATH"); !drive.empty() && !path.empty()) {
    kept.push_back({drive + path, "the home folder"});
  }
  kept.push_back({CurrentDirectory(), "the current folder"});
  if (std::string program = ProgramPath(); !program.empty()) {
    kept.push_back({ExtractFilePath(program), "the program's folder"});
  }
  wchar_t windows[MAX_PATH + 1];
  if (const UINT size = ::GetWindowsDirectoryW(windows, MAX_PATH + 1); size > 0 && size <= MAX_PATH) {
    kept.push_back({NarrowText(std::wstring_view(windows, size)), "the Windows folder"});
  }
  return kept;
}

std::optional<std::string> DeleteTreeRefusal(const std::string& folder, const std::vector<KeptFolder>& kept) {
  Target target;
  if (auto reason = Examine(folder, target)) return reason;
  return Refusal(target, Prepare(kept));
}

void DeleteTree(const std::string& folder, const std::vector<KeptFolder>& kept) {
  Target target;
  if (auto reason = Examine(folder, target)) throw Error(*reason);
  const std::vector<Kept> prepared = Prepare(kept);
  if (auto reason = Refusal(target, prepared)) throw Error(*reason);
  UniqueHandle top = Open(target.path, true);
  Looked opened;
  if (!top) FailWithLastError("Cannot open", target.shown);
  if (!Look(top.Get(), opened) || !(opened.id == target.looked.id) || opened.IsLink() != target.link) {
    throw Error(target.shown + " changed while being deleted");
  }
  if (!target.link) TreeWalk(prepared, true).Walk(top.Get(), target.path, target.shown);
  MarkDeleted(top.Get(), opened, target.shown);
}

}  // namespace kovra
