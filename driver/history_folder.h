#pragma once
// The folder whose history an operation reads (-undo, -history, -owners,
// -verify): argument 2 names it, or an archive in it.
#include <optional>
#include <string>

namespace kovra {

class Program;

// The folder (with a final delimiter, "" for the current one), or nothing
// after a fatal message: the usage when argument 2 is missing, "Folder not
// found: ..." when it does not exist. `archive` receives the archive's
// name in the folder when argument 2 names a file, else "".
std::optional<std::string> HistoryFolder(Program& program, const char* usage, std::string* archive = nullptr);

}  // namespace kovra
