/*
 * Builds the -cascade uninstall plan, from one shared UninstallReads, for each kept run that
 * CanUninstall. It keeps only each plan's cascaded runs and refusals, keyed by run number.
 */
#include "driver/uninstall_check.h"

#include "engine/uninstall_plan.h"

namespace kovra {

std::map<uint64_t, UninstallCheck> CheckUninstalls(const std::string& folder, const EntryOwners& owners) {
  std::map<uint64_t, UninstallCheck> checks;
  UninstallReads reads(folder, owners);
  for (const KeptRun& run : owners.Runs()) {
    if (!CanUninstall(owners, run)) continue;
    UninstallPlan plan = PlanUninstall(reads, {run.Number}, true);
    checks[run.Number] = {std::move(plan.Cascaded), std::move(plan.Refusals)};
  }
  return checks;
}

}  // namespace kovra
