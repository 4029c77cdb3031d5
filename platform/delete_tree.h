#pragma once
// Deleting a folder tree without asking, and without ever deleting what a
// mistyped or empty path would reach: the root, a drive, the home folder,
// the folder the program runs in or from, or any folder holding one of them.
// Paths are external paths (NativePath applies).
#include <optional>
#include <string>
#include <vector>

namespace kovra {

// A folder that a tree deletion must leave alone, together with every
// folder above it. `what` names it in a refusal ("the home folder").
struct KeptFolder {
  std::string path;
  std::string what;
};

// The drives of the Wine prefix (its dosdevices links, where they are and
// where they lead), the home folder ($HOME and the account's), the current
// folder ($PWD and the real one) and the program's folder. On Windows: the
// drives, the home folder (%USERPROFILE%, %HOMEDRIVE%%HOMEPATH%), the
// current folder, the program's folder and the Windows folder. Never raises.
std::vector<KeptFolder> SystemKeptFolders();

// Why `folder` must not be deleted, or nullopt: the path is empty; it is the
// root of the file system or of a mounted one; it is a kept folder or holds
// one, by its path or (following no link) by a folder inside it being the
// same folder; another file system is mounted inside it; it does not exist
// or is not a folder. A symbolic link to a folder is judged as the link
// alone, by its path. Reads the tree, changes nothing, never raises.
std::optional<std::string> DeleteTreeRefusal(const std::string& folder, const std::vector<KeptFolder>& kept);

// Deletes `folder` and everything below it. A symbolic link (or junction),
// whether it is `folder` itself or inside the tree, is removed as a link:
// nothing outside the tree is touched. Under Wine, which shows a Unix link
// as what it leads to and cannot remove it alone, such a link is a reason
// to refuse. Write-protected folders inside (on Windows also read-only
// files) are unprotected to be emptied. Raises Error with DeleteTreeRefusal's reason before deleting
// anything, or naming the entry and the reason on the first one that cannot
// be removed; what was removed before that stays removed.
void DeleteTree(const std::string& folder, const std::vector<KeptFolder>& kept);

}  // namespace kovra
