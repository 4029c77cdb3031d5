// "-uninstall" <dir or archive> <run | all | script> [-cascade]: takes kept
// runs out entry by entry, as a new run, keeping every other run's entries
// (engine/uninstall_plan.h). Each entry a run replaced gets back the stored
// bytes it found, each it added goes, each it deleted comes back; the FAT
// and .bh files are rebuilt as for any run.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/engine_run.h"
#include "driver/history_folder.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "index/bh_path.h"
#include "engine/uninstall_folders.h"
#include "engine/uninstall_plan.h"
#include "index/fat_file.h"
#include "platform/filesystem.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

constexpr const char* kUsage = "kovra -uninstall <dir or archive> <run | all | script> [-cascade]";

std::string NumberList(const std::vector<uint64_t>& runs) {
  std::string text;
  for (uint64_t run : runs) text += (text.empty() ? "" : ", ") + std::to_string(run);
  return text;
}

// The runs `which` names: a record number, "all", or a script's path (as
// resolved when it ran: its newest kept run). Nothing after a fatal message.
std::optional<std::vector<uint64_t>> AskedRuns(Program& program, const std::string& folder, const EntryOwners& owners,
                                               const std::string& which) {
  if (which == "all") {
    std::vector<uint64_t> runs;
    for (auto run = owners.Runs().rbegin(); run != owners.Runs().rend(); ++run) {
      if (CanUninstall(owners, *run)) runs.push_back(run->Number);
    }
    return runs;
  }
  if (IsRecordNumber(which)) return std::vector<uint64_t>{std::stoull(which)};
  const std::string script = NormalizePath(program.Parser->ExpandVariables(which), false);
  for (auto run = owners.Runs().rbegin(); run != owners.Runs().rend(); ++run) {
    if (run->WhatRan == script) return std::vector<uint64_t>{run->Number};
  }
  program.Fatal("No run of " + script + " is kept in the history of " + (folder.empty() ? "." : folder) +
                " (kovra -history lists the runs kept)");
  return std::nullopt;
}

std::string Shown(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

// Archive names of the folder's FAT by number; none without a FAT.
std::vector<std::string> GameArchives(const Program& program, const std::string& folder) {
  if (!FileExists(folder + program.FatFileName)) return {};
  TfifaFAT fat(folder + program.FatFileName, "fifa10");
  fat.Load();
  return fat.BigNames;
}

bool Lists(const std::vector<std::string>& names, const std::string& archive) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& name) { return ArchiveKey(name) == ArchiveKey(archive); });
}

// What the engine is given for one folder: its entries but those of the
// archives removed whole, and the files removed.
struct FolderWork {
  const FolderUninstall* plan = nullptr;
  std::vector<std::string> game;     // the FAT's archives; none for a folder without one
  std::vector<std::string> removed;  // names in the folder
};

// The engine's tasks for every folder: game archives' entries by number in
// the FAT (an entry coming back into its own archive), every other archive
// mounted as a loose one.
void RecordTasks(Program& program, const std::vector<FolderWork>& folders, EngineSteps& steps) {
  scnparser& parser = *program.Parser;
  parser.tasks.clear();
  parser.mounts.clear();
  steps.root.clear();
  steps.mountBigs = false;
  for (const FolderWork& folder : folders) {
    const std::string& path = folder.plan->Folder;
    if (!folder.game.empty()) steps.root = path.empty() ? std::string("./") : path;
    for (const UninstallEntry& entry : folder.plan->Plan.Entries) {
      if (Lists(folder.removed, entry.Archive)) continue;
      TTask task = UninstallTask(entry);
      int32_t slot = -1;
      for (size_t i = 0; i < folder.game.size(); ++i) {
        if (ArchiveKey(folder.game[i]) == ArchiveKey(entry.Archive)) slot = static_cast<int32_t>(i);
      }
      if (slot >= 0) {
        task.bigNumber = slot;
      } else {
        const std::string archive = path + entry.Archive;
        std::string id;
        for (const TBigMount& mount : parser.mounts) {
          if (mount.fileName == archive) id = mount.bigId;
        }
        if (id.empty()) {
          id = "uninstall" + std::to_string(parser.mounts.size());
          parser.mounts.push_back({archive, id, 0});
        }
        task.bigId = id;
        steps.mountBigs = true;
      }
      parser.tasks.push_back(std::move(task));
    }
  }
}

bool SameFolders(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  auto identities = [](const std::vector<std::string>& folders) {
    std::set<std::optional<FileIdentity>> ids;
    for (const std::string& folder : folders) ids.insert(IdentityOf(folder.empty() ? "." : folder));
    return ids;
  };
  return identities(a) == identities(b);
}

// The heading of a run: when and what ran, from the first folder that keeps it.
std::string RunText(const FoldersUninstall& plan, uint64_t number) {
  for (const FolderUninstall& folder : plan.Folders) {
    for (const KeptRun& run : folder.Owners->Runs()) {
      if (run.Number == number) return "run " + std::to_string(number) + " (" + run.When + ", " + run.WhatRan + ")";
    }
  }
  return "run " + std::to_string(number);
}

void Refuse(Program& program, const std::vector<std::string>& refusals) {
  for (const std::string& refusal : refusals) program.Fatal(refusal);
  program.Fatal("Nothing was changed: the uninstall was refused for the " +
                (refusals.size() == 1 ? std::string("reason") : "reasons") + " above");
}

}  // namespace

OperationOutcome RunUninstall(Program& program) {
  const std::optional<std::string> folder = HistoryFolder(program, kUsage);
  if (!folder) return OperationOutcome::Stop;
  const std::string which = program.Cmd.Arg(3);
  if (which.empty() || !program.Parser) {
    program.Fatal("Usage: " + std::string(kUsage));
    return OperationOutcome::Stop;
  }
  if (program.Cmd.Has(4)) {
    program.Fatal("-uninstall takes a folder or archive and one run; unexpected: " + program.Cmd.Arg(4));
    return OperationOutcome::Stop;
  }
  const bool preview = program.Cmd.Preview();
  const bool cascade = program.Cmd.ParamExists("cascade");
  const RunAccess access = preview ? RunAccess::Reading : RunAccess::Changing;
  std::optional<RunLocks> locks;
  locks.emplace(program, std::vector<std::string>{*folder}, access);
  std::optional<std::vector<uint64_t>> asked;
  {
    const EntryOwners owners(*folder);
    asked = AskedRuns(program, *folder, owners, which);
  }
  if (!asked) {
    program.Fatal("Nothing was changed: the uninstall was refused for the reason above");
    return OperationOutcome::Stop;
  }
  if (asked->empty()) {
    program.Note("No kept run of " + Shown(*folder) + " changed archive entries: there is nothing to uninstall");
    return OperationOutcome::Finish;
  }
  // The runs' other folders are known only from the history: when the plan
  // reaches folders not locked yet, all of them are locked together (in the
  // order of their identities, so no two runs wait for each other) and the
  // plan is made again under those locks.
  FoldersUninstall plan = PlanUninstallInFolders(*folder, *asked, cascade);
  for (std::vector<std::string> locked{*folder}; plan.Refusals.empty() && !SameFolders(FoldersOf(plan), locked);) {
    locked = FoldersOf(plan);
    locks.reset();
    locks.emplace(program, locked, access);
    plan = PlanUninstallInFolders(*folder, *asked, cascade);
  }
  if (!plan.Refusals.empty()) {
    Refuse(program, plan.Refusals);
    return OperationOutcome::Stop;
  }

  std::vector<FolderWork> work;
  std::vector<std::string> gameFolders;
  for (const FolderUninstall& each : plan.Folders) {
    FolderWork item{&each, GameArchives(program, each.Folder), {}};
    if (!item.game.empty()) gameFolders.push_back(Shown(each.Folder));
    work.push_back(std::move(item));
  }
  if (gameFolders.size() > 1) {
    Refuse(program, {"The runs to take out changed two game folders, " + gameFolders[0] + " and " + gameFolders[1] +
                     ", which one run cannot change together"});
    return OperationOutcome::Stop;
  }
  for (const std::string& warning : plan.Warnings) {
    program.Warning(warning);
    program.Summary.Skip();
  }
  if (!plan.Cascaded.empty()) {
    program.Note(std::string(preview ? "Would also take out" : "Also taking out") + ", as they changed entries since: run" +
                 (plan.Cascaded.size() == 1 ? " " : "s ") + NumberList(plan.Cascaded));
  }
  for (uint64_t number : plan.Runs) {
    std::string where;
    if (plan.Folders.size() > 1) {
      for (const FolderUninstall& each : plan.Folders) {
        if (std::find(each.Plan.Runs.begin(), each.Plan.Runs.end(), number) == each.Plan.Runs.end()) continue;
        where += (where.empty() ? " from " : " and ") + Shown(each.Folder);
      }
    }
    program.Eventer.Event(&program, mkHeading,
                          std::string(preview ? "Would uninstall " : "Uninstalling ") + RunText(plan, number) + where);
  }
  // A file a run taken out created goes again when nothing of a run that
  // stays was ever in it; an archive the FAT lists stays, empty, as the FAT
  // cannot drop one of its archives without renumbering the others.
  EngineSteps steps;
  bool changes = false;
  for (FolderWork& item : work) {
    changes = changes || !item.plan->Plan.Entries.empty();
    for (const EmptiedArchive& emptied : item.plan->Emptied) {
      const std::string made = " was created by run " + std::to_string(emptied.Run) + " and holds no other entry";
      if (Lists(item.game, emptied.Archive)) {
        program.Note(Shown(item.plan->Folder) + emptied.Archive + made + ": it is kept, empty, as " +
                     program.FatFileName + " lists it");
        continue;
      }
      item.removed.push_back(emptied.Archive);
      std::string text = Shown(item.plan->Folder) + emptied.Archive;
      steps.removeAtCommit.push_back(item.plan->Folder + emptied.Archive);
      if (!emptied.CreatedBh.empty() && FileExists(item.plan->Folder + emptied.CreatedBh)) {
        text += " and " + emptied.CreatedBh;
        steps.removeAtCommit.push_back(item.plan->Folder + emptied.CreatedBh);
      }
      program.Note(std::string(preview ? "Would remove " : "Removing ") + text + ": run " +
                   std::to_string(emptied.Run) + " created it, and no run that stays ever had an entry in it");
      changes = true;
    }
  }
  std::vector<std::string> immediate;
  std::set<uint64_t> named;
  for (uint64_t number : plan.Runs) {
    for (const FolderUninstall& each : plan.Folders) {
      if (std::find(each.Plan.Runs.begin(), each.Plan.Runs.end(), number) == each.Plan.Runs.end()) continue;
      // A run over several folders names its immediate commands in each record.
      if (!named.insert(number).second) break;
      for (const std::string& command : ReadHistoryEntry(each.Folder, std::to_string(number)).Immediate) {
        immediate.push_back("the immediate command \"" + command + "\" of run " + std::to_string(number) +
                            " acted outside it");
      }
    }
  }
  if (!changes) {
    program.Note("Every entry of run" + std::string(plan.Runs.size() == 1 ? " " : "s ") + NumberList(plan.Runs) +
                 " is as before it already: nothing to change");
  } else {
    RecordTasks(program, work, steps);
    steps.noteTakeOvers = false;
    for (const FolderUninstall& each : plan.Folders) {
      if (each.Plan.Runs.empty()) continue;
      steps.recordFiles.push_back(
          {each.Folder.empty() ? std::string("./") : each.Folder, kUninstalledName, EncodeUninstalled(each.Plan.Runs)});
    }
    RunEngine(program, steps);
  }
  for (const std::string& line : immediate) program.Warning(std::string(preview ? "Would not reverse: " : "Not reversed: ") + line);
  return OperationOutcome::Continue;
}

}  // namespace kovra
