/*
 * Lists every regular file under a folder, at any depth, as paths relative to it with '/'
 * separators, sorted ignoring case. A missing folder gives an empty list, while an error partway
 * through throws.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/error.h"
#include "platform/stop_point.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

namespace fs = std::filesystem;

std::vector<std::string> ListFileTree(const std::string& folder) {
  std::vector<std::string> paths;
  IoPoint(IoStep::List, "Cannot read " + folder);
  const fs::path root = NativePath(folder);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return paths;
  for (fs::recursive_directory_iterator it(root, ec), end; it != end; it.increment(ec)) {
    if (ec) throw Error("Cannot read " + folder + ": " + ec.message());
    std::error_code typeError;
    // Symbolic links are left out even when they point to a file, and a type check that fails
    // counts as not a regular file.
    if (it->is_symlink(typeError) || !it->is_regular_file(typeError)) continue;
    paths.push_back(it->path().lexically_relative(root).generic_string());
  }
  if (ec) throw Error("Cannot read " + folder + ": " + ec.message());
  // Names that are equal ignoring case have no set order, since std::sort is not stable.
  std::sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
  });
  return paths;
}

}  // namespace kovra
