/*
 * Drops every final delimiter from the full path, then adds exactly one back when a folder is
 * forced or exists.
 */
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"

namespace kovra {

std::string NormalizePath(const std::string& path, bool forceDirectory) {
  if (path.empty()) return {};
  std::string full = FullNativePath(path);
  while (full.size() > 1 && full.back() == kPathDelimiter) full.pop_back();
  // The last test keeps "/", which the loop leaves alone, from getting a second delimiter.
  if ((forceDirectory || DirectoryExists(full)) && full.back() != kPathDelimiter) full += kPathDelimiter;
  return full;
}

bool HasWildcards(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

}  // namespace kovra
