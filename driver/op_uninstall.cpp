// "-uninstall" <dir or archive> <run | all | script> [-cascade]: takes kept
// runs out entry by entry, as a new run, keeping every other run's entries
// (engine/uninstall_plan.h). Each entry a run replaced gets back the stored
// bytes it found, each it added goes, each it deleted comes back; the FAT
// and .bh files are rebuilt as for any run.
#include <optional>
#include <string>
#include <vector>

#include "driver/engine_run.h"
#include "driver/history_folder.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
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

const KeptRun* KeptRunOf(const EntryOwners& owners, uint64_t number) {
  for (const KeptRun& run : owners.Runs()) {
    if (run.Number == number) return &run;
  }
  return nullptr;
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

// Archive names of the folder's FAT by number; none without a FAT.
std::vector<std::string> GameArchives(const Program& program, const std::string& folder) {
  if (!FileExists(folder + program.FatFileName)) return {};
  TfifaFAT fat(folder + program.FatFileName, "fifa10");
  fat.Load();
  return fat.BigNames;
}

// The engine's tasks for `plan`: game archives' entries by name (an entry
// coming back into its own archive), the folder's other archives mounted
// as loose ones.
void RecordTasks(Program& program, const std::string& folder, const UninstallPlan& plan, EngineSteps& steps) {
  const std::vector<std::string> game = GameArchives(program, folder);
  scnparser& parser = *program.Parser;
  parser.tasks.clear();
  parser.mounts.clear();
  steps.root = game.empty() ? std::string() : (folder.empty() ? std::string("./") : folder);
  steps.mountBigs = false;
  for (const UninstallEntry& entry : plan.Entries) {
    TTask task = UninstallTask(entry);
    int32_t slot = -1;
    for (size_t i = 0; i < game.size(); ++i) {
      if (ArchiveKey(game[i]) == ArchiveKey(entry.Archive)) slot = static_cast<int32_t>(i);
    }
    if (slot >= 0) {
      task.bigNumber = slot;
    } else {
      const std::string path = folder + entry.Archive;
      std::string id;
      for (const TBigMount& mount : parser.mounts) {
        if (mount.fileName == path) id = mount.bigId;
      }
      if (id.empty()) {
        id = "uninstall" + std::to_string(parser.mounts.size());
        parser.mounts.push_back({path, id, 0});
      }
      task.bigId = id;
      steps.mountBigs = true;
    }
    parser.tasks.push_back(std::move(task));
  }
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
  RunLocks locks(program, {*folder}, preview ? RunAccess::Reading : RunAccess::Changing);
  const EntryOwners owners(*folder);
  const std::optional<std::vector<uint64_t>> asked = AskedRuns(program, *folder, owners, which);
  if (!asked) return OperationOutcome::Stop;
  if (asked->empty()) {
    program.Note("No kept run of " + (folder->empty() ? std::string(".") : *folder) +
                 " changed archive entries: there is nothing to uninstall");
    return OperationOutcome::Finish;
  }
  const UninstallPlan plan = PlanUninstall(*folder, owners, *asked, program.Cmd.ParamExists("cascade"));
  if (!plan.Refusals.empty()) {
    for (const std::string& refusal : plan.Refusals) program.Fatal(refusal);
    program.Fatal("Nothing was changed: the uninstall was refused for the " +
                  (plan.Refusals.size() == 1 ? std::string("reason") : "reasons") + " above");
    return OperationOutcome::Stop;
  }
  if (!plan.Cascaded.empty()) {
    program.Note(std::string(preview ? "Would also take out" : "Also taking out") + ", as they changed entries since: run" +
                 (plan.Cascaded.size() == 1 ? " " : "s ") + NumberList(plan.Cascaded));
  }
  for (uint64_t number : plan.Runs) {
    const KeptRun* run = KeptRunOf(owners, number);
    program.Eventer.Event(&program, mkHeading, std::string(preview ? "Would uninstall" : "Uninstalling") + " run " +
                                                   std::to_string(number) + " (" + run->When + ", " + run->WhatRan + ")");
  }
  std::vector<std::string> immediate;
  for (uint64_t number : plan.Runs) {
    for (const std::string& command : ReadHistoryEntry(*folder, std::to_string(number)).Immediate) {
      immediate.push_back("the immediate command \"" + command + "\" of run " + std::to_string(number) +
                          " acted outside it");
    }
  }
  if (plan.Entries.empty()) {
    program.Note("Every entry of run" + std::string(plan.Runs.size() == 1 ? " " : "s ") + NumberList(plan.Runs) +
                 " is as before it already: nothing to change");
  } else {
    EngineSteps steps;
    RecordTasks(program, *folder, plan, steps);
    steps.noteTakeOvers = false;
    // Named as the engine names the folder of the files it changes.
    steps.recordFiles.push_back(
        {steps.root.empty() ? *folder : steps.root, kUninstalledName, EncodeUninstalled(plan.Runs)});
    RunEngine(program, steps);
  }
  for (const std::string& line : immediate) program.Warning(std::string(preview ? "Would not reverse: " : "Not reversed: ") + line);
  return OperationOutcome::Continue;
}

}  // namespace kovra
