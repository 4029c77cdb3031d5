/*
 * Creates a uniquely named folder that only its owner can use, and removes empty folders.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

// The result ends with the delimiter; for example, parent "/tmp" and stem "run" give "/tmp/run"
// followed by six random characters and "/".
std::string CreatePrivateDirectory(const std::string& parent, const std::string& stem) {
  std::string folder = parent.empty() ? CurrentDirectory() : NativePath(parent);
  if (!folder.empty() && folder.back() != kPathDelimiter) folder += kPathDelimiter;
  std::string pattern = folder + stem + "XXXXXX";
  // mkdtemp rewrites the X characters in place, so it needs a writable, terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the folder exclusively with mode 0700.
  if (::mkdtemp(buffer.data()) == nullptr) {
    throw Error("Cannot create a temporary folder in " + folder + ": " + std::strerror(errno));
  }
  return std::string(buffer.data()) + kPathDelimiter;
}

// rmdir fails on a folder that is not empty, so this returns false and removes nothing.
bool RemoveEmptyDirectory(const std::string& path) { return ::rmdir(NativePath(path).c_str()) == 0; }

}  // namespace kovra
