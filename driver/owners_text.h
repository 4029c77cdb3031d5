#pragma once
// The text of -owners and -verify about entries kept runs changed.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/uninstall_check.h"
#include "engine/entry_check.h"

namespace kovra {

// "run 5 (2026-12-13 15:40:02, mods/ball/install.txt)".
std::string RunText(const KeptRun& run);
// What an entry's bytes are now against what its last run left:
// "changed outside kovra: it holds 1234 bytes (CRC-32 0a1b2c3d), run 5 left
// 1200 bytes (CRC-32 ...)".
std::string OutsideText(const EntryNow& entry);
// Per archive a line with its name, then per entry: its name, what the last
// run did and which, the runs it overrode (with `owners`: those an uninstall
// took out named so), and "changed outside kovra".
std::vector<std::string> OwnersLines(const std::vector<EntryNow>& entries, const EntryOwners* owners = nullptr);
// "3 entries of <folder> changed by kept runs; 1 changed outside kovra".
std::string OwnersSummary(const std::string& folder, const std::vector<EntryNow>& entries);

// What run `number` did to entries and what they are now.
struct RunState {
  size_t Entries = 0;                       // entries it recorded; 0: the rest is empty
  std::map<EntryAction, size_t> Actions;    // by what it did
  std::map<uint64_t, size_t> OverriddenBy;  // by the run that holds the entry now: how many
  size_t Overridden = 0;                    // their sum
  size_t Outside = 0;                       // still its own, but changed outside kovra
  std::vector<uint64_t> TookOut;            // an uninstall: the runs it took out
  uint64_t UninstalledBy = 0;               // taken out by that uninstall; 0: not
  // Whether it can still be uninstalled, for a run `uninstalls` holds (one
  // neither taken out nor an uninstall); else null.
  const UninstallCheck* Uninstall = nullptr;
};
RunState RunStateOf(uint64_t number, const EntryOwners& owners, const std::vector<EntryNow>& entries,
                    const std::map<uint64_t, UninstallCheck>& uninstalls = {});

// For -history: what run `number` did to entries and what it is now, two
// lines ("entries: 2 added, 1 replaced" and "state: installed" / "partly
// overridden by run 5 (2 entries)" / "changed outside kovra (1 entry)"),
// none for a run that changed no entry; "state: uninstalled by run 7" for
// a run taken out; the uninstall's entries line ends "; uninstalled run 4".
// A third line when `uninstalls` says the run cannot be taken out, even with
// -cascade: "cannot be uninstalled: " and the first reason, with how many
// more there are.
std::vector<std::string> RunStateLines(uint64_t number, const EntryOwners& owners,
                                       const std::vector<EntryNow>& entries,
                                       const std::map<uint64_t, UninstallCheck>& uninstalls = {});

}  // namespace kovra
