#pragma once
// Taking kept runs out of every folder they changed (-uninstall): a run over
// a game folder and a loose archive elsewhere has the same number in both
// histories, and its record in each names all of them (the record's
// "folders" file). The runs are planned folder by folder
// (engine/uninstall_plan.h); a run cascaded in one folder goes out of all
// its folders, which may cascade in another, until nothing more is added.
// Reads only; changes nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/uninstall_plan.h"
#include "transaction/entry_owners.h"

namespace kovra {

// An archive a run taken out created, which never held an entry of a run
// that stays and will hold none: removed, unless the game's FAT lists it.
struct EmptiedArchive {
  std::string Archive;    // its name in the folder
  std::string CreatedBh;  // the .bh file beside it, when a run taken out created that too; else ""
  uint64_t Run = 0;       // the run that created it
};

struct FolderUninstall {
  std::string Folder;  // ending with a delimiter; the one named first, as named ("" for the current one)
  std::shared_ptr<const EntryOwners> Owners;
  UninstallPlan Plan;  // its Runs are the runs taken out of this folder
  std::vector<EmptiedArchive> Emptied;
};

struct FoldersUninstall {
  std::vector<FolderUninstall> Folders;  // the folder named first
  std::vector<uint64_t> Runs;            // every run taken out, newest first
  std::vector<uint64_t> Cascaded;        // of those, the ones taken out for holding an entry of another
  // Why it cannot be done, one line each, naming the folder when the runs
  // changed several; when there is any, nothing else is planned.
  std::vector<std::string> Refusals;
  // Runs over several folders whose records do not name them (kept by an
  // earlier version): taken out of the folders known only, one line each.
  std::vector<std::string> Warnings;
};

// Plans taking `asked` out of `folder` (ending with a delimiter; "" for the
// current one) and out of every other folder those runs, and the runs
// cascaded, changed. A folder other than `folder` where a run is not kept
// refuses; one where it changed no entry or was taken out already has
// nothing to do. Raises Error when an archive or a history file cannot be
// read.
FoldersUninstall PlanUninstallInFolders(const std::string& folder, const std::vector<uint64_t>& asked, bool cascade);

// Every folder `plan` touches, as named in it: the folders to lock.
std::vector<std::string> FoldersOf(const FoldersUninstall& plan);

}  // namespace kovra
