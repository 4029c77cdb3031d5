#pragma once
// Taking kept runs out entry by entry (-uninstall): which entries go back to
// what, checked against what the archives hold now, and the stored bytes
// each one gets back. Those are looked for where they can still be - at
// their old offset in the archive, or in the bytes and old versions later
// history records kept - and used only when their CRC-32 is the one
// recorded. Reads only; changes nothing.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/task.h"
#include "transaction/entry_owners.h"

namespace kovra {

struct UninstallEntry {
  std::string Archive;  // as the newest record names it, relative to the folder
  std::string Name;     // as stored
  EntryState Now;
  EntryState Back;      // what it gets back; not Present: it goes
  // Where Back's stored bytes were found with their CRC-32 (read again,
  // and checked again, when they are written); null when Back is no entry.
  std::shared_ptr<const FoundBytes> Bytes;
  uint64_t Run = 0;     // the run whose found state it gets back
};

struct UninstallPlan {
  std::vector<uint64_t> Runs;      // taken out, newest first
  std::vector<uint64_t> Cascaded;  // of those, the ones taken out for holding an entry of another
  std::vector<UninstallEntry> Entries;  // only those that change, by archive and name
  // Why it cannot be done, one line each, naming the run or entry; when
  // there is any, nothing else is planned.
  std::vector<std::string> Refusals;
};

// A run that can be taken out: it changed entries, is no uninstall and was
// not taken out already.
bool CanUninstall(const EntryOwners& owners, const KeptRun& run);

// Plans taking `asked` out of `folder` (ending with a delimiter; "" for the
// current one). An entry that a later run not asked changed since is a
// refusal, or with `cascade` that run is taken out too. An entry whose bytes
// are not what the last of them left (changed outside kovra) is a refusal,
// as are bytes that cannot be found with their recorded CRC-32. Raises Error
// when an archive or a history file cannot be read.
UninstallPlan PlanUninstall(const std::string& folder, const EntryOwners& owners, const std::vector<uint64_t>& asked,
                            bool cascade);

// What planning reads from one folder - the entries as they are now, the
// kept journals, where each found state's bytes lie - kept for every plan
// made with it, so that planning many uninstalls of the folder (as -history
// does for each kept run) reads each of them once. `owners` must outlive it.
class UninstallReads {
 public:
  UninstallReads(const std::string& folder, const EntryOwners& owners);
  ~UninstallReads();
  UninstallReads(const UninstallReads&) = delete;
  UninstallReads& operator=(const UninstallReads&) = delete;

  struct Kept;

 private:
  friend UninstallPlan PlanUninstall(UninstallReads& reads, const std::vector<uint64_t>& asked, bool cascade);
  std::unique_ptr<Kept> kept_;
};

// As above, for the folder and runs `reads` was made for.
UninstallPlan PlanUninstall(UninstallReads& reads, const std::vector<uint64_t>& asked, bool cascade);

}  // namespace kovra

namespace kovra {

// The engine task that gives `entry` back what it had: a replacement or an
// addition with its stored bytes as they are (nothing packed again; an
// archive changed in place points its directory back at bytes still at
// their old offset), or a deletion. The caller says where: bigId for a loose archive, bigNumber for
// an addition to a game archive.
TTask UninstallTask(const UninstallEntry& entry);

}  // namespace kovra
