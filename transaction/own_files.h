#pragma once
// The files this program keeps beside a user's files: the folder lock, the
// journals, the commit files, the set-aside old versions, the history. Their
// names all start with "~kovra"; operations that take every file of a folder
// leave them out.
#include <string>

namespace kovra {

// True when `relativePath` ("/" or "\" between its parts) is, or lies below,
// one of those files.
inline bool IsOwnBookkeeping(const std::string& relativePath) {
  for (size_t start = 0; start < relativePath.size();) {
    if (relativePath.compare(start, 6, "~kovra") == 0) return true;
    const size_t next = relativePath.find_first_of("/\\", start);
    if (next == std::string::npos) break;
    start = next + 1;
  }
  return false;
}

}  // namespace kovra
