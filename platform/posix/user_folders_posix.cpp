#include <cstdlib>
#include <string>

#include "platform/user_folders.h"

namespace kovra {

std::string UserStateFolder() {
  // A relative XDG_STATE_HOME is not to be used: it would move with the
  // current folder. Then ~/.local/state is the place.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return std::string(state) + "/kovra/";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/state/kovra/";
  return {};
}

}  // namespace kovra
