#include <cstdlib>
#include <string>

#include "platform/user_folders.h"

namespace kovra {

std::string UserStateFolder() {
  // The base directory specification ignores a relative XDG_STATE_HOME.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/kovra/";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/kovra/";
  return {};
}

}  // namespace kovra
