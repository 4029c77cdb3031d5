// mkdir and rmdir: create or delete a folder tree the moment their line
// runs. rmdir never deletes the root, a drive, the home folder, the folder
// the program runs in or from, or the game folder named by mountfs, nor any
// folder above one of them.
#include "platform/delete_tree.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

std::string Failure(const std::string& what, const std::string& folder, const std::string& reason) {
  return what + (folder.empty() ? "" : " " + folder) + (reason.empty() ? "" : ": " + reason);
}

}  // namespace

void scnparser::CommandMkdir(const std::string& arguments) {
  const std::string folder = NormalizePath(arguments, true);
  if (folder.empty()) {
    Say(mkWarning, Failure("Error creating", folder, "no folder is named"));
    return;
  }
  std::string reason;
  try {
    CreateDirectories(folder);
  } catch (const Error& e) {
    reason = e.what();
  }
  if (DirectoryExists(folder)) Say(mkNote, folder + " successfully created");
  else Say(mkWarning, Failure("Error creating", folder, reason));
}

void scnparser::CommandRmdir(const std::string& arguments) {
  const std::string folder = NormalizePath(arguments, true);
  std::vector<KeptFolder> kept = SystemKeptFolders();
  if (!fsRoot.empty()) kept.push_back({fsRoot, "the game folder"});
  try {
    DeleteTree(folder, kept);
    Say(mkNote, folder + " successfully deleted");
  } catch (const Error& e) {
    Say(mkWarning, Failure("Error deleting", folder, e.what()));
  }
}

}  // namespace kovra
