/*
 * Finds the folder an operation's history lives in from argument 2. A file gives its containing
 * folder and its name; anything else is read as a folder path.
 */
#include "driver/history_folder.h"

#include "driver/program.h"
#include "driver/run_locks.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

std::optional<std::string> HistoryFolder(Program& program, const char* usage, std::string* archive) {
  if (!program.Cmd.Has(2)) {
    program.Fatal(std::string("Usage: ") + usage);
    return std::nullopt;
  }
  const std::string path = program.Path(2);
  const bool isFile = FileExists(path);
  const std::string folder = isFile ? FolderOf(path) : program.DirPath(2);
  // An empty folder stands for the current one, so "." is checked in its place.
  if (!DirectoryExists(folder.empty() ? std::string(".") : folder)) {
    program.Fatal("Folder or archive not found: " + program.Cmd.Arg(2));
    return std::nullopt;
  }
  if (archive) *archive = isFile ? ExtractFileName(path) : std::string();
  return folder;
}

}  // namespace kovra
