// "-l" / "-ld" <dir or bigfile> [<listfile>]: lists the contents.
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "driver/big_operation_support.h"
#include "driver/json_document.h"
#include "driver/list_json.h"
#include "driver/operation_list.h"
#include "driver/program.h"
#include "driver/run_locks.h"
#include "engine/qvs.h"
#include "index/bh_path.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/path_helpers.h"
#include "platform/system_text.h"
#include "transaction/journaled_replace.h"
#include "script/scnparser.h"

namespace kovra {

namespace {

// A .bh offset table that does not match its archive's directory makes the
// game read wrong offsets; -ld names each one.
void ReportStaleOffsetTables(Program& program, const TQVS& engine) {
  // Without a loaded FAT there are no archive names to pair slots with, so nothing is checked.
  if (!engine.Fat) return;
  // Only slots that both the engine and the FAT know are checked, and slots with no mounted
  // archive are skipped.
  for (size_t slot = 0; slot < engine.Bigs.size() && slot < engine.Fat->BigNames.size(); ++slot) {
    if (!engine.Bigs[slot]) continue;
    const TfifaBIG& big = *engine.Bigs[slot];
    const std::string bh = engine.RootDir + BhFileNameFor(engine.Fat->BigNames[slot]);
    // A missing .bh is not reported; only one that exists and differs is.
    if (!FileExists(bh)) continue;
    FileStream file(bh, OpenMode::Read, Share::DenyNone);
    std::vector<uint8_t> expected = big.OffsetTableBytes();
    std::vector<uint8_t> found;
    // A file of the wrong size is never read, so `found` stays empty and compares unequal to the
    // expected table, unless that table is empty too.
    if (file.Size() == expected.size()) {
      found.resize(expected.size());
      file.ReadExact(found.data(), found.size());
    }
    if (found == expected) continue;
    program.Warning(bh + " does not match " + big.FileName + ": the game would read wrong offsets; kovra -fix " +
                    engine.RootDir + " rewrites it");
  }
}

}  // namespace

OperationOutcome RunList(Program& program) {
  // "-l" lists all entries; "-ld" lists the comparison of the folder with its FAT and also checks
  // the offset tables.
  bool all = program.Cmd.Arg(1) == "-l";
  std::string target = program.Path(2);
  std::string listFile = program.Path(3);
  // Only -l offers JSON; for -ld the option is ignored.
  const bool json = all && JsonRequested(program);
  if (json && !listFile.empty()) {
    program.Fatal("-l -json writes its listing to standard output, so it takes no list file: " + program.Cmd.Arg(3));
    return OperationOutcome::Stop;
  }

  std::vector<std::string> lines;
  std::string gameType = program.Cmd.ParamValue("gametype");
  // The game type is run first so that CurrentGame below, and with it the engine's game, reflects
  // it.
  if (!gameType.empty()) lines.push_back("gametype " + gameType);
  if (program.Parser) program.Parser->RunLines(lines);

  std::vector<std::string> listing;
  Json document;
  const std::string folder = program.DirPath(2);
  // An archive is locked through the folder it lies in.
  RunLocks locks(program, {FileExists(target) ? FolderOf(target) : folder}, RunAccess::Reading);
  std::unique_ptr<TQVS> engine;
  // A folder with the FAT is opened with TQVS; only without one is data0.big looked for, to open
  // the folder with TNGQVS.
  if (FileExists(folder + program.FatFileName)) engine = std::make_unique<TQVS>(folder);
  else if (FileExists(folder + "data0.big")) engine = std::make_unique<TNGQVS>(folder);
  if (engine) {
    engine->Eventer = &program.Eventer;
    if (program.Parser) engine->Game = program.Parser->CurrentGame();
    engine->FatFileName = program.FatFileName;
    engine->Mount();
    const std::vector<TListedEntry> entries = engine->ListEntries(all);
    listing = TQVS::ListingLines(entries);
    if (json) document = GameFolderListDocument(folder, entries);
    if (!all) ReportStaleOffsetTables(program, *engine);
    engine->Finish();
  }
  // The folder listing above has already run by this point; the archive itself is skipped without
  // writing any listing.
  if (FileExists(target) && !all) {
    program.Warning("-ld compares a game folder with its FAT, and " + target +
                    " is an archive, which has none: use -l to list it");
    program.Summary.Skip();
    return OperationOutcome::Continue;
  }
  // Entries of the archive are added after any game-folder lines, each as "name; size".
  if (FileExists(target)) {
    TfifaBIG big(target, "fifa10");
    big.Eventer = &program.Eventer;  // its notes (an interrupted run undone) reach the log
    if (!OpenForOperation(program, big)) return OperationOutcome::Stop;
    RunThenClose(program, big, [&] {
      for (const TBigEntry& entry : big.Entries) listing.push_back(entry.Name + "; " + std::to_string(entry.Size));
      if (json) document = ArchiveListDocument(target, big.Entries);
      // Listed all the same: the listing shows what the directory says.
      for (int32_t i = 0; i < big.Count(); ++i) {
        if (std::string reason = big.UnreadableReason(i); !reason.empty()) program.Warning(reason);
      }
    });
  }
  // A folder or archive with nothing to list ends the run, just as a missing one does.
  if (listing.empty()) {
    program.Fatal("Nothing found at " + target);
    return OperationOutcome::Stop;
  }

  if (!listFile.empty() && IsFolderPath(listFile)) {
    // A list file given as a folder: the listing goes in it, named after
    // what was listed.
    if (!MakeMissingFolder(program, listFile, listFile + " does not exist. Trying to create",
                           "Failed creating " + listFile)) {
      return OperationOutcome::Stop;
    }
    // Listing .../zdata_01.big into a folder produces zdata_01.big.txt inside it.
    listFile += LastPathComponent(target) + ".txt";
  }
  if (!listFile.empty()) {
    std::string text;
    for (const std::string& line : listing) text += line + kLineEnd;
    // The new text replaces the old file only through Commit.
    JournaledReplaceFile out(listFile);
    out.Stream().Write(text.data(), text.size());
    out.Commit();
  } else {
    const LogFileOnly textInLog(program.Log, json);
    for (const std::string& line : listing) program.Log.LogLine(line);
  }
  // The JSON document is written last, after the text has gone to the log.
  if (json) WriteJsonDocument(document);
  return OperationOutcome::Continue;
}

}  // namespace kovra
