#pragma once
// Folders of the user running the program, for files that belong to the
// user rather than to a game folder.
#include <string>

namespace kovra {

// The folder for the program's own state, such as a log that the current
// folder cannot take: $XDG_STATE_HOME/kovra (when that is an absolute path),
// else ~/.local/state/kovra on Linux; %LOCALAPPDATA%\kovra on Windows. With
// a final delimiter; "" when the environment names no such place. The folder
// may not exist yet.
std::string UserStateFolder();

}  // namespace kovra
