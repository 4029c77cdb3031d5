#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"

namespace kovra {

std::string NormalizePath(const std::string& path, bool forceDirectory) {
  if (path.empty()) return {};
  // A path written with a final delimiter names a folder, even one that
  // does not exist yet.
  forceDirectory = forceDirectory || IsFolderPath(path);
  std::string full = FullNativePath(path);
  while (full.size() > 1 && full.back() == kPathDelimiter) full.pop_back();
  if ((forceDirectory || DirectoryExists(full)) && full.back() != kPathDelimiter) full += kPathDelimiter;
  return full;
}

bool IsFolderPath(const std::string& path) { return !path.empty() && (path.back() == '/' || path.back() == '\\'); }

std::string LastPathComponent(const std::string& path) {
  std::string trimmed = path;
  while (IsFolderPath(trimmed)) trimmed.pop_back();
  const size_t cut = trimmed.find_last_of("/\\:");
  return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

}  // namespace kovra
