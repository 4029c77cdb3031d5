/*
 * Lists the regular files below a Windows folder as paths relative to it joined with "/", skipping
 * links, junctions and entries reached through a link. Collect handles one folder at a time: it
 * gathers the folder's entries first, then descends into each subfolder. ListFileTree trims the
 * root, runs Collect and sorts the result bytewise with ASCII letters folded. A missing folder
 * gives an empty list, and a folder that cannot be read throws with its name as the user gave it.
 */
#include <algorithm>
#include <cctype>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/win32/hidden_links.h"
#include "platform/win32/system_error_text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

// Opens the entry itself rather than what it leads to, with attribute access only; an entry that
// cannot be opened is not treated as a link.
bool IsHiddenLink(const std::wstring& folder, const std::wstring& folderFinal, const std::wstring& name) {
  const std::wstring path = folder.back() == L'\\' ? folder + name : folder + L'\\' + name;
  win32::UniqueHandle entry(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                          nullptr));
  return entry && win32::ReachedThroughLink(entry.Get(), folderFinal, name);
}

// Adds the regular files below `folder` as `prefix` + name; links and
// junctions are neither listed nor followed.
void Collect(const std::wstring& folder, const std::string& prefix, const std::string& shown,
             std::vector<std::string>& paths) {
  std::vector<std::wstring> subfolders;
  win32::UniqueHandle handle(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // The folder's final path, or empty when the folder cannot be opened; ReachedThroughLink
  // compares each entry against it.
  const std::wstring folderFinal = handle ? win32::FinalPathOf(handle.Get()).value_or(std::wstring()) : std::wstring();
  const bool listed = win32::ForEachEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if (win32::IsLink(entry) || IsHiddenLink(folder, folderFinal, entry.cFileName)) return;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      subfolders.emplace_back(entry.cFileName);
    } else {
      paths.push_back(prefix + win32::NarrowText(entry.cFileName));
    }
  });
  if (!listed) win32::FailWithLastError("Cannot read", shown);
  for (const std::wstring& name : subfolders) {
    const std::string narrow = win32::NarrowText(name);
    // prefix grows with "/" for the results, and shown grows with the platform delimiter for
    // messages. With root C:\data, subfolder "a" and file "b.txt", the result is "a/b.txt".
    Collect(folder.back() == L'\\' ? folder + name : folder + L'\\' + name, prefix + narrow + "/", shown + kPathDelimiter + narrow, paths);
  }
}

}  // namespace

std::vector<std::string> ListFileTree(const std::string& folder) {
  std::vector<std::string> paths;
  IoPoint(IoStep::List, "Cannot read " + folder);
  if (!DirectoryExists(folder)) return paths;
  std::wstring root = win32::WideText(NativePath(folder));
  while (root.size() > 1 && root.back() == L'\\' && root[root.size() - 2] != L':') root.pop_back();
  Collect(root, "", folder, paths);
  // Sorted the same way as the other listings.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return paths;
}

}  // namespace kovra
