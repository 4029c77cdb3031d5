/*
 * Detects entries that the system shows as the thing a link leads to. It compares where an open
 * handle really is with where the entry was found by name. FinalPathOf gives the resolved path.
 * The three-argument ReachedThroughLink joins the folder's final path and the listed name and
 * compares that with the entry's final path. The path overload first works out the folder and the
 * listed name. Anything it cannot resolve answers false.
 */
#include "platform/win32/hidden_links.h"

#include <vector>

namespace kovra::win32 {

namespace {

std::wstring Upper(std::wstring text) {
  if (!text.empty()) ::CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

}  // namespace

std::optional<std::wstring> FinalPathOf(HANDLE handle) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      std::wstring path(buffer.data(), length);
      while (!path.empty() && path.back() == L'\\') path.pop_back();
      return Upper(std::move(path));
    }
    // A buffer that is too small makes the call return the size it needs, terminator included, and
    // the loop retries with that many slots plus one: 300 for 260 slots becomes 301. After four
    // tries the path counts as unknown.
    buffer.resize(length + 1);
  }
  return std::nullopt;
}

bool ReachedThroughLink(HANDLE entry, const std::wstring& folderFinal, const std::wstring& name) {
  const std::optional<std::wstring> final = FinalPathOf(entry);
  if (!final || folderFinal.empty()) return false;
  // Both sides are upper-cased, so a difference in case alone never counts as a link.
  return *final != folderFinal + L'\\' + Upper(name);
}

bool ReachedThroughLink(HANDLE entry, const std::wstring& path) {
  std::wstring trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) trimmed.pop_back();
  const size_t cut = trimmed.find_last_of(L"\\/");
  // "C:\" trims to "C:" and has no separator. "\" keeps a separator with nothing after it. Neither
  // names an entry in a folder.
  if (cut == std::wstring::npos || cut + 1 >= trimmed.size()) return false;
  // The name as the folder lists it: a short or differently cased name
  // given by the user is not a link.
  WIN32_FIND_DATAW listed{};
  FindHandle search(::FindFirstFileExW(trimmed.c_str(), FindExInfoBasic, &listed, FindExSearchNameMatch, nullptr, 0));
  if (!search.Valid()) return false;
  const std::wstring folder = trimmed.substr(0, cut + 1);
  UniqueHandle parent(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!parent) return false;
  const std::optional<std::wstring> folderFinal = FinalPathOf(parent.Get());
  return folderFinal && ReachedThroughLink(entry, *folderFinal, listed.cFileName);
}

}  // namespace kovra::win32
