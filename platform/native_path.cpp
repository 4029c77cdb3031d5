// The parts of path handling that are the same on every platform.
#include <cctype>

#include "platform/native_path.h"

namespace kovra {

bool IsRelativePath(const std::string& externalPath) {
  if (externalPath.empty() || externalPath[0] == '/' || externalPath[0] == '\\') return false;
  return !(externalPath.size() >= 2 && std::isalpha(static_cast<unsigned char>(externalPath[0])) &&
           externalPath[1] == ':');
}

std::string ExtractFilePath(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace kovra
