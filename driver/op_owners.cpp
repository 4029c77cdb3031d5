// "-owners" <dir or archive> [<mask>]: every entry a kept run changed, with
// the run that changed it last, the earlier runs it overrode, and whether
// its bytes are still what that run left.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/history_folder.h"
#include "driver/json_document.h"
#include "driver/operation_list.h"
#include "driver/owners_json.h"
#include "driver/owners_text.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "engine/entry_check.h"

namespace kovra {

OperationOutcome RunOwners(Program& program) {
  std::string archive;
  const std::optional<std::string> folder =
      HistoryFolder(program, "kovra -owners <dir or archive> [<mask>]", &archive);
  if (!folder) return OperationOutcome::Stop;
  const std::string mask = program.Cmd.Arg(3);
  if (program.Cmd.Has(4)) {
    program.Fatal("-owners takes a folder or archive and one mask; unexpected: " + program.Cmd.Arg(4));
    return OperationOutcome::Stop;
  }
  RunLocks locks(program, {*folder}, RunAccess::Reading);
  const EntryOwners owners(*folder);
  const std::vector<EntryNow> entries = CheckOwnedEntries(*folder, owners, archive, mask);
  const bool json = JsonRequested(program);
  {
    const LogFileOnly textInLog(program.Log, json);
    for (const std::string& line : OwnersLines(entries, &owners)) program.Log.LogLine(line);
    program.Log.LogLine(OwnersSummary(*folder, entries));
  }
  if (json) WriteJsonDocument(OwnersDocument(*folder, entries));
  return OperationOutcome::Finish;
}

}  // namespace kovra
