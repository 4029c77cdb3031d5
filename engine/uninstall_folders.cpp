#include "engine/uninstall_folders.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "archive/big_archive.h"
#include "index/bh_path.h"
#include "platform/filesystem.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

std::string Shown(const std::string& folder) { return folder.empty() ? std::string(".") : folder; }

struct FolderWork {
  std::string folder;
  std::optional<FileIdentity> identity;
  std::shared_ptr<const EntryOwners> owners;
  std::set<uint64_t> asked;  // named here, or taken out of another folder of the same run
  bool named = false;
  UninstallPlan plan;
};

const KeptRun* FindRun(const EntryOwners& owners, uint64_t number) {
  for (const KeptRun& run : owners.Runs()) {
    if (run.Number == number) return &run;
  }
  return nullptr;
}

// What the folder plans, newest first. In a folder reached through a run's
// other folders, a run already out there or without entries there has
// nothing to take out; one not kept is left in, for PlanUninstall to refuse.
std::vector<uint64_t> AskedHere(const FolderWork& work) {
  std::vector<uint64_t> asked;
  for (auto number = work.asked.rbegin(); number != work.asked.rend(); ++number) {
    const KeptRun* run = FindRun(*work.owners, *number);
    if (!work.named && run && !CanUninstall(*work.owners, *run)) continue;
    asked.push_back(*number);
  }
  return asked;
}

// The archives runs taken out created that will hold no entry and never held
// one of a run that stays (runs taken out earlier count as never there).
std::vector<EmptiedArchive> EmptiedArchives(const FolderWork& work) {
  const std::set<uint64_t> out(work.plan.Runs.begin(), work.plan.Runs.end());
  std::map<std::string, std::pair<uint64_t, std::string>> created;  // key -> run, name
  std::set<std::string> createdFiles;
  for (uint64_t number : work.plan.Runs) {
    const HistoryEntry entry = ReadHistoryEntry(work.folder, std::to_string(number));
    for (const std::string& file : entry.Created) {
      createdFiles.insert(ArchiveKey(file));
      created.emplace(ArchiveKey(file), std::make_pair(number, file));
    }
  }
  std::set<std::string> held;  // archives an entry of a run that stays names
  for (const KeptRun& run : work.owners->Runs()) {
    if (out.count(run.Number) || !CanUninstall(*work.owners, run)) continue;
    for (const EntryRecord& record : run.Entries) held.insert(ArchiveKey(record.Archive));
  }
  std::map<std::string, int64_t> change;  // entries gained (or lost) by archive
  for (const UninstallEntry& entry : work.plan.Entries) {
    change[ArchiveKey(entry.Archive)] += (entry.Back.Present ? 1 : 0) - (entry.Now.Present ? 1 : 0);
  }
  std::vector<EmptiedArchive> emptied;
  for (const auto& [key, gained] : change) {
    const auto made = created.find(key);
    if (made == created.end() || held.count(key)) continue;
    const std::string& archive = made->second.second;
    int64_t count = 0;
    if (FileExists(work.folder + archive)) {
      TfifaBIG big(work.folder + archive, "fifa10");
      big.Open();
      count = big.Count();
    }
    if (count + gained != 0) continue;
    const std::string bh = BhPathForArchive(archive);
    emptied.push_back({archive, createdFiles.count(ArchiveKey(bh)) ? bh : std::string(), made->second.first});
  }
  return emptied;
}

}  // namespace

FoldersUninstall PlanUninstallInFolders(const std::string& folder, const std::vector<uint64_t>& asked, bool cascade) {
  FoldersUninstall result;
  std::vector<FolderWork> works;
  works.push_back({folder, IdentityOf(folder.empty() ? "." : folder), std::make_shared<const EntryOwners>(folder),
                   std::set<uint64_t>(asked.begin(), asked.end()), true, {}});
  std::set<std::pair<std::string, uint64_t>> warned;
  auto refuse = [&](const FolderWork& work, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      result.Refusals.push_back(works.size() > 1 ? "In " + Shown(work.folder) + ": " + line : line);
    }
  };
  // Until no folder adds a run or a folder: a run cascaded in one folder
  // goes out of all its folders, where it may cascade again.
  for (bool grew = true; grew;) {
    grew = false;
    for (size_t i = 0; i < works.size(); ++i) {
      works[i].plan = PlanUninstall(works[i].folder, *works[i].owners, AskedHere(works[i]), cascade);
      if (!works[i].plan.Refusals.empty()) {
        refuse(works[i], works[i].plan.Refusals);
        return result;
      }
      const std::vector<uint64_t> runs = works[i].plan.Runs;  // works may grow below
      for (uint64_t run : runs) {
        works[i].asked.insert(run);
        const std::string record = std::to_string(run);
        const std::optional<std::vector<std::string>> others = ReadRunFolders(works[i].folder, record);
        if (!others) {
          if (CommittedOverSeveralFolders(ReadHistoryJournal(works[i].folder, record, SavedPayloads::Placed)) &&
              warned.emplace(works[i].folder, run).second) {
            result.Warnings.push_back("Run " + record + " changed other folders too, which its record in " +
                                      Shown(works[i].folder) + " does not name (it was kept by an earlier version): it is taken out of " +
                                      Shown(works[i].folder) + " only");
          }
          continue;
        }
        for (const std::string& other : *others) {
          if (!DirectoryExists(other)) {
            refuse(works[i], {"Run " + record + " also changed " + other + ", which is not there any more"});
            return result;
          }
          const std::optional<FileIdentity> identity = IdentityOf(other);
          auto found = std::find_if(works.begin(), works.end(), [&](const FolderWork& w) { return w.identity == identity; });
          if (found == works.end()) {
            works.push_back({other, identity, std::make_shared<const EntryOwners>(other), {}, false, {}});
            found = works.end() - 1;
          }
          if (found->asked.insert(run).second) grew = true;
        }
      }
    }
  }

  std::set<uint64_t> all;
  for (FolderWork& work : works) {
    all.insert(work.plan.Runs.begin(), work.plan.Runs.end());
    FolderUninstall done;
    done.Folder = work.folder;
    done.Owners = work.owners;
    done.Emptied = EmptiedArchives(work);
    done.Plan = std::move(work.plan);
    result.Folders.push_back(std::move(done));
  }
  result.Runs.assign(all.rbegin(), all.rend());
  for (uint64_t run : result.Runs) {
    if (std::find(asked.begin(), asked.end(), run) == asked.end()) result.Cascaded.push_back(run);
  }
  return result;
}

std::vector<std::string> FoldersOf(const FoldersUninstall& plan) {
  std::vector<std::string> folders;
  for (const FolderUninstall& folder : plan.Folders) folders.push_back(folder.Folder);
  return folders;
}

}  // namespace kovra
