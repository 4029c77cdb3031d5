/*
 * Turns paths written with either separator into Windows paths. NativePath only swaps "/" for "\".
 * FullNativePath also makes the path absolute against the current directory.
 */
#include <vector>

#include "platform/native_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

// Drive letters are the system's own here.
std::string DriveMappingProblem(const std::string&) { return {}; }

std::string NativePath(const std::string& externalPath) {
  std::string path = externalPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

std::string FullNativePath(const std::string& externalPath) {
  if (externalPath.empty()) return {};
  const std::wstring wide = win32::WideText(NativePath(externalPath));
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return NativePath(externalPath);  // nothing to stand on: the path as given
    if (length < buffer.size()) return win32::NarrowText(std::wstring_view(buffer.data(), length));
    // GetFullPathNameW returned the size it needs, terminator included, and the call repeats with
    // that room until the path fits.
    buffer.resize(length + 1);
  }
}

}  // namespace kovra
