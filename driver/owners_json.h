#pragma once
// The documents of -owners -json and -history -json (docs/json.md): the
// same facts as driver/owners_text.h and -history give people.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "driver/json_document.h"
#include "driver/uninstall_check.h"
#include "engine/entry_check.h"
#include "transaction/run_history.h"

namespace kovra {

// Every entry of `entries` with its last run, the runs it overrode and, when
// changed outside kovra, what it holds now against what that run left.
// `folder` as the history names it ("" for the current folder).
Json OwnersDocument(const std::string& folder, const std::vector<EntryNow>& entries);

// Every kept run of `history` (newest first), with what it did to entries,
// what it is now and, for the runs `uninstalls` holds, whether it can still
// be uninstalled.
Json HistoryDocument(const std::string& folder, const std::vector<HistoryEntry>& history, const EntryOwners& owners,
                     const std::vector<EntryNow>& entries,
                     const std::map<uint64_t, UninstallCheck>& uninstalls = {});

}  // namespace kovra
