// "-verify" <dir or archive>: checks a folder and changes nothing.
#include <optional>
#include <string>

#include "driver/engine_run.h"
#include "driver/history_folder.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "driver/json_document.h"
#include "driver/verify_json.h"
#include "driver/verify_text.h"
#include "engine/folder_verify.h"
#include "script/scnparser.h"

namespace kovra {

OperationOutcome RunVerify(Program& program) {
  std::string archive;
  // Stops when HistoryFolder yields no folder; otherwise `archive` holds what it filled in, and it
  // is passed on in the request.
  const std::optional<std::string> folder = HistoryFolder(program, "kovra -verify <dir or archive>", &archive);
  if (!folder) return OperationOutcome::Stop;
  // Argument 3 would be a second path or a mask, which this operation does not take, unlike
  // -owners.
  if (program.Cmd.Has(3)) {
    program.Fatal("-verify takes one folder or archive; unexpected: " + program.Cmd.Arg(3));
    return OperationOutcome::Stop;
  }
  // The game, its FAT exceptions and record width, as the repair takes them.
  std::vector<std::string> lines;
  AddGameLine(program, lines);
  // The generated lines run before the request is filled, so CurrentGame below reads the game they
  // set.
  RunGeneratedLines(program, lines);
  VerifyRequest request;
  request.Folder = *folder;
  request.Archive = archive;
  request.FatName = program.FatFileName;
  if (program.Parser) request.Game = program.Parser->CurrentGame();
  // The lock lives to the end of the function, so the folder is checked and the result reported
  // under it.
  RunLocks locks(program, {*folder}, RunAccess::Checking);
  const VerifyResult result = VerifyFolder(request);
  const bool json = JsonRequested(program);
  {
    const LogFileOnly textInLog(program.Log, json);
    for (const std::string& line : VerifyLines(result)) program.Log.LogLine(line);
    program.Log.LogLine(VerifySummary(result));
  }
  if (json) WriteJsonDocument(VerifyDocument(result));
  // Finish is returned whatever the verdict; the result's exit code is handed on in CheckVerdict.
  program.CheckVerdict = result.ExitCode();
  return OperationOutcome::Finish;
}

}  // namespace kovra
