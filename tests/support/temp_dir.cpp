#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace kovra::test {

std::string TempDir::MakeTemp(char* pattern) {
  char* made = ::mkdtemp(pattern);
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

}  // namespace kovra::test
