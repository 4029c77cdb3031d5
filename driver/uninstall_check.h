#pragma once
// Whether each kept run could still be taken out (-history): the plan of
// uninstalling it with -cascade (engine/uninstall_plan.h) is the answer, so
// -history and -uninstall never disagree. Reads what that plan reads: the
// data of every recorded entry and the bytes each run found, where they
// still are.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "transaction/entry_owners.h"

namespace kovra {

struct UninstallCheck {
  // The later runs -cascade would take out with it, newest first.
  std::vector<uint64_t> Cascade;
  // Why it cannot be uninstalled, even with -cascade; empty when it can.
  std::vector<std::string> Refusals;
};

// For every kept run of `folder` that CanUninstall, by number. Raises Error
// as PlanUninstall does, when an archive or a history file cannot be read.
std::map<uint64_t, UninstallCheck> CheckUninstalls(const std::string& folder, const EntryOwners& owners);

}  // namespace kovra
