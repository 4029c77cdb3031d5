#include "support/temp_dir.h"

#include <cstdlib>
#include <random>
#include <stdexcept>

namespace kovra::test {

#ifdef _WIN32
// No mkdtemp here: the X's become random letters until a new folder can be
// created under that name.
std::string TempDir::MakeTemp(char* pattern) {
  std::string path(pattern);
  const size_t stem = path.rfind("XXXXXX");
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (size_t i = 0; i < 6; ++i) path[stem + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    std::error_code ec;
    if (std::filesystem::create_directory(path, ec)) return path;
  }
  throw std::runtime_error("no temporary folder could be created");
}
#else
std::string TempDir::MakeTemp(char* pattern) {
  char* made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}
#endif

}  // namespace kovra::test
