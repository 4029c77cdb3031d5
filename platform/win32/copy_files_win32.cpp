/*
 * Copies a file, a folder tree or a link, or every entry matching a wildcard in the last part of a
 * source path, on Windows. CopyFiles resolves the sources and decides whether the destination is a
 * folder to copy into or the name of the copy; CopyEntry then looks at each source through a
 * handle and sends it to CopyLink, CopyFolder or CopyFile, with CopyFolder recursing back through
 * CopyEntry. Files and links are written under a temporary name and renamed over the target, so an
 * existing entry is replaced in one step. Folders are refused when copied into themselves, judged
 * on paths with every link resolved.
 */
#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/copy_files.h"
#include "platform/error.h"
#include "platform/file_mask.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/replace_file.h"
#include "platform/win32/hidden_links.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

using win32::FailWithLastError;
using win32::NarrowText;
using win32::WideText;

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return IsDelimiter(folder.back()) || folder.back() == ':' ? folder + name : folder + kPathDelimiter + name;
}

// What a path names, looked at through a handle: the link itself, or what
// it leads to when `follow` is set.
struct Entry {
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  bool onDisk = false;  // a file or folder, not a device or pipe
  bool hiddenLink = false;  // a link the system shows as what it leads to
  // Volume serial and file index together identify the file whatever path reached it.
  DWORD volume = 0;
  uint64_t index = 0;

  bool IsLink() const { return win32::IsLink(attributes, reparseTag); }
  bool IsFolder() const { return attributes & FILE_ATTRIBUTE_DIRECTORY; }
};

win32::UniqueHandle OpenEntry(const std::string& path, bool follow, DWORD access = FILE_READ_ATTRIBUTES) {
  // Backup semantics lets a folder be opened; without following, the reparse flag opens a link
  // itself rather than what it leads to.
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return win32::UniqueHandle(::CreateFileW(WideText(path).c_str(), access,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, flags, nullptr));
}

// nullopt when nothing is there (or it cannot be looked at).
std::optional<Entry> Examine(const std::string& path, bool follow) {
  win32::UniqueHandle handle = OpenEntry(path, follow);
  if (!handle) return std::nullopt;
  Entry entry;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandleEx(handle.Get(), FileAttributeTagInfo, &tag, sizeof tag) ||
      !::GetFileInformationByHandle(handle.Get(), &info)) {
    return std::nullopt;
  }
  entry.attributes = tag.FileAttributes;
  entry.reparseTag = tag.ReparseTag;
  entry.onDisk = ::GetFileType(handle.Get()) == FILE_TYPE_DISK;
  entry.volume = info.dwVolumeSerialNumber;
  entry.index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  // Only checked when not following, as a followed handle already stands on what a link leads to.
  entry.hiddenLink = !follow && !entry.IsLink() && win32::ReachedThroughLink(handle.Get(), WideText(path));
  return entry;
}

bool Exists(const std::string& path) { return ::GetFileAttributesW(WideText(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Names in `folder`, sorted ignoring case so that a copy runs in the same
// order whatever order the file system lists them in.
std::vector<std::string> EntryNames(const std::string& folder) {
  std::vector<std::string> names;
  if (!win32::ForEachEntry(WideText(folder), [&](const WIN32_FIND_DATAW& entry) {
        names.push_back(NarrowText(entry.cFileName));
      })) {
    FailWithLastError("Cannot list", folder);
  }
  std::sort(names.begin(), names.end(), LessIgnoringCase);
  return names;
}

void CreateFolder(const std::string& folder) {
  try {
    CreateDirectories(folder);
  } catch (const Error&) {
    if (!DirectoryExists(folder)) throw;
  }
}

// Declared ahead because CopyFolder calls it for each entry inside.
void CopyEntry(const std::string& from, const std::string& to, bool followLink);

// The data through a temporary file renamed over the target; the copy
// takes the source's attributes, and its time once it is in place (a time
// set while the temporary file is still open would be replaced when it
// closes).
void CopyFile(const std::string& from, const std::string& to) {
  const std::optional<Entry> source = Examine(from, true);
  if (!source) FailWithLastError("Cannot copy", from);
  if (const std::optional<Entry> target = Examine(to, true)) {
    // Same volume and file index: the target is the source itself reached by another path, such as
    // a hard link.
    if (target->volume == source->volume && target->index == source->index) {
      throw Error("Cannot copy " + from + " onto itself");
    }
    if (target->IsFolder()) throw Error("Cannot copy " + from + " to " + to + ": it is a folder");
  }
  FILETIME modified{};
  {
    // Read through a handle of its own, closed before the data is copied.
    win32::UniqueHandle times = OpenEntry(from, true);
    if (!times || !::GetFileTime(times.Get(), nullptr, nullptr, &modified)) FailWithLastError("Cannot read", from);
  }
  FileStream input(from, OpenMode::Read, Share::DenyWrite);
  ReplaceFile output(to);
  output.Stream().CopyRange(input, 0, 0, input.Size());
  CopyOwnerAndMode(from, output.TempPath());
  output.KeepTempFileMode();
  output.Commit();
  // Reopened without following, with only the right to write attributes, once Commit has put the
  // copy in place.
  win32::UniqueHandle copied = OpenEntry(to, false, FILE_WRITE_ATTRIBUTES);
  if (!copied || !::SetFileTime(copied.Get(), nullptr, nullptr, &modified)) {
    FailWithLastError("Cannot set the time of", to);
  }
}

// A link or junction is made again from its own reparse data under a free
// temporary name and renamed into place, so an existing entry is replaced
// in one step. What it leads to is never read.
void CopyLink(const std::string& from, const std::string& to, bool folder) {
  // Sized for the largest reparse data the system allows, so one read takes all of it.
  std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD size = 0;
  {
    win32::UniqueHandle link = OpenEntry(from, false);
    if (!link || !::DeviceIoControl(link.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                    static_cast<DWORD>(data.size()), &size, nullptr)) {
      FailWithLastError("Cannot read the link", from);
    }
  }
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    // A name next to the target, so the rename stays on one volume; e.g. a.txt with attempt 0
    // gives ~a.txt.tmp0.
    temp = Join(ExtractFilePath(to), "~" + ExtractFileName(to) + ".tmp" + std::to_string(attempt));
    const std::wstring wide = WideText(temp);
    // An empty folder for a folder link, an empty file otherwise, created only if the name is
    // free; the file's handle closes at once.
    const bool made = folder ? ::CreateDirectoryW(wide.c_str(), nullptr)
                             : win32::UniqueHandle(::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                                 FILE_ATTRIBUTE_NORMAL, nullptr))
                                   .operator bool();
    if (made) break;
    const DWORD err = ::GetLastError();
    // Only a taken name moves on to the next number, for at most 1001 attempts; any other error
    // ends the copy.
    if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt >= 1000) {
      win32::FailWithCode("Cannot create", temp, err);
    }
  }
  const std::wstring wideTemp = WideText(temp);
  auto removeTemp = [&] { folder ? ::RemoveDirectoryW(wideTemp.c_str()) : ::DeleteFileW(wideTemp.c_str()); };
  {
    // The placeholder is opened without following, so the reparse data is written onto it.
    win32::UniqueHandle made = OpenEntry(temp, false, GENERIC_WRITE);
    DWORD ignored = 0;
    if (!made || !::DeviceIoControl(made.Get(), FSCTL_SET_REPARSE_POINT, data.data(), size, nullptr, 0, &ignored,
                                    nullptr)) {
      const DWORD err = ::GetLastError();
      made.Reset();
      removeTemp();
      win32::FailWithCode("Cannot create", to, err);
    }
  }
  // Replaces any existing entry under the target's name in one rename; write-through returns only
  // once the move is flushed.
  if (!::MoveFileExW(wideTemp.c_str(), WideText(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = ::GetLastError();
    removeTemp();
    win32::FailWithCode("Cannot create", to, err);
  }
}

void CopyFolder(const std::string& from, const std::string& to) {
  // An existing folder is copied into and its entries merged; anything else under that name is
  // refused.
  if (const std::optional<Entry> target = Examine(to, true); target && !target->IsFolder()) {
    throw Error("Cannot copy " + from + " to " + to + ": it is not a folder");
  }
  CreateFolder(to);
  // Entries inside are copied with followLink false, so links below the top are copied as links.
  for (const std::string& name : EntryNames(from)) CopyEntry(Join(from, name), Join(to, name), false);
}

void CopyEntry(const std::string& from, const std::string& to, bool followLink) {
  const std::optional<Entry> entry = Examine(from, followLink);
  if (!entry) FailWithLastError("Cannot copy", from);
  if (!entry->onDisk) throw Error("Cannot copy " + from + ": it is neither a file nor a folder");
  // Checked before IsLink, since such a link does not show as one.
  if (entry->hiddenLink) throw Error("Cannot copy " + from + ": it is a link that cannot be copied as a link here");
  if (entry->IsLink()) return CopyLink(from, to, entry->IsFolder());
  if (entry->IsFolder()) return CopyFolder(from, to);
  CopyFile(from, to);
}

std::wstring Upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

// The path of what the handle is open on, every link resolved.
std::optional<std::wstring> FinalPath(const std::string& path) {
  win32::UniqueHandle handle = OpenEntry(path, true);
  if (!handle) return std::nullopt;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    // A length not below the buffer size is the size needed, terminator included, so the buffer
    // grows and the call repeats.
    if (length < buffer.size()) {
      std::wstring final(buffer.data(), length);
      while (!final.empty() && final.back() == L'\\') final.pop_back();
      return final;
    }
    buffer.resize(length + 1);
  }
}

// The final path of the nearest part of `path` that exists, followed by
// the rest as given.
std::optional<std::wstring> WeaklyFinalPath(const std::string& path) {
  std::string existing = FullNativePath(path);
  std::string rest;
  while (!existing.empty() && IsDelimiter(existing.back())) existing.pop_back();
  // Walks up until some part exists; e.g. D:\a\b\c with only D:\a present leaves existing D:\a and
  // rest \b\c.
  while (!Exists(existing)) {
    const size_t cut = existing.find_last_of("/\\");
    if (cut == std::string::npos) return std::nullopt;
    rest = existing.substr(cut) + rest;
    existing.erase(cut);
    // A cut down to a drive gets its delimiter back, so D: names the root rather than the drive's
    // current folder.
    if (!existing.empty() && existing.back() == ':') existing += '\\';
  }
  std::optional<std::wstring> final = FinalPath(existing);
  if (!final) return std::nullopt;
  return *final + WideText(NativePath(rest));
}

// A folder copied to itself or below itself would copy its own copy.
void CheckNotIntoItself(const std::string& from, const std::string& to) {
  const std::optional<Entry> entry = Examine(from, true);
  if (!entry || !entry->IsFolder()) return;
  const std::optional<std::wstring> source = FinalPath(from);
  if (!source) FailWithLastError("Cannot copy", from);
  const std::optional<std::wstring> target = WeaklyFinalPath(to);
  if (!target) FailWithLastError("Cannot copy to", to);
  const std::wstring s = Upper(*source), t = Upper(*target);
  // Equal, or below with a delimiter right after; e.g. D:\A holds D:\A\B but not D:\AB.
  if (t == s || (t.size() > s.size() && t.starts_with(s) && t[s.size()] == L'\\')) {
    throw Error("Cannot copy " + from + " into itself");
  }
}

}  // namespace

void CopyFiles(const std::string& source, const std::string& destination) {
  std::string named = source;
  while (named.size() > 1 && IsDelimiter(named.back())) named.pop_back();
  const std::string folderPart = ExtractFilePath(named);
  const std::string pattern = ExtractFileName(named);
  if (HasWildcard(folderPart)) throw Error("Cannot copy " + source + ": only its last part may hold wildcards");
  const bool wildcard = HasWildcard(pattern);

  std::vector<std::string> sources;
  if (wildcard) {
    // No folder part means the current folder; a missing folder leaves no sources.
    const std::string folder = NativePath(folderPart.empty() ? std::string(".") : folderPart);
    if (DirectoryExists(folder)) {
      for (const std::string& name : EntryNames(folder)) {
        if (MatchesWildcards(name, pattern)) sources.push_back(Join(folder, name));
      }
    }
  } else {
    std::string one = NativePath(named);
    if (Exists(one)) sources.push_back(one);
  }
  if (sources.empty()) throw Error("No file or folder matches " + source);

  const std::string target = NativePath(destination);
  // Copies go into a folder for a wildcard, a destination ending in a delimiter, or one that
  // already is a folder; otherwise the destination names the copy.
  const bool intoFolder =
      wildcard || (!destination.empty() && IsDelimiter(destination.back())) || DirectoryExists(target);
  if (intoFolder) {
    CreateFolder(target);
    for (const std::string& from : sources) {
      const std::string to = Join(target, ExtractFileName(from));
      CheckNotIntoItself(from, to);
      CopyEntry(from, to, true);
    }
  } else {
    std::string parent = ExtractFilePath(target);
    while (parent.size() > 1 && IsDelimiter(parent.back()) && parent[parent.size() - 2] != ':') parent.pop_back();
    if (!parent.empty()) CreateFolder(parent);
    // In this branch there is no wildcard, so sources holds exactly one path.
    CheckNotIntoItself(sources.front(), target);
    CopyEntry(sources.front(), target, true);
  }
}

}  // namespace kovra
