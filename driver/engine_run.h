#pragma once
// Drives the game file-system engine for a script run and for the
// operations that generate script lines.
#include <cstdint>
#include <string>
#include <vector>

#include "driver/run_locks.h"

namespace kovra {

class Program;
class TQVS;

// Which engine steps a run takes, in the engine's fixed order: Mount,
// MountBigs, ProcessTasks + ApplyTasks, CreateFat, CreateBhFiles, Unpack.
struct EngineSteps {
  std::string root;        // the game folder; "" for none
  bool giveGame = true;    // hand the current game record to the engine
  bool mountBigs = true;
  bool applyTasks = true;  // ProcessTasks with the interpreter's tasks, then ApplyTasks
  bool createFat = true;
  bool createBh = true;
  bool repairFat = false;  // a missing or unreadable FAT is rebuilt (TQVS::RebuildUnreadableFat)
  bool newFileSystem = false;  // the folder has no FAT yet: the run makes it (TQVS::NewFileSystem)
  std::string unpackTo;    // Unpack into this folder when not ""
  RunAccess access = RunAccess::Changing;
  bool decompress = false;   // Unpack's options, as -depackbig takes them
  bool createPaths = false;
  bool noteTakeOvers = true;  // TQVS::NoteTakeOvers
  // Files the run keeps in its history record, beside what every run keeps:
  // folder (with a final delimiter), name and bytes.
  struct RecordFile {
    std::string folder;
    std::string name;
    std::vector<uint8_t> bytes;
  };
  std::vector<RecordFile> recordFiles;
  // Files the run removes at its commit, each kept whole in its history
  // record (so its undo puts it back); none of the engine's tasks may name them.
  std::vector<std::string> removeAtCommit;
};

// Runs the steps over what the interpreter recorded as one unit, then ends
// the engine: the game folder and every loose archive's folder are locked
// first (driver/run_locks.h), and every file changed is put in place at one
// commit. A task skipped with a warning does not stop the run; a failure of
// the run (a file it must write and cannot, one another process holds) and
// any error the engine raises (an unreadable FAT) abandon it: nothing is
// changed, and Error is raised ("Nothing was changed ...") after each reason
// was reported as mkFatal.
// Under -preview the steps are shown instead (driver/preview_run.h).
void RunEngine(Program& program, const EngineSteps& steps);

// The steps every engine run shares with its preview: the engine given the
// program's settings, the game folder mounted and the loose archives opened
// (StopOnFailures after both).
void MountForRun(Program& program, const EngineSteps& steps, TQVS& engine);
// Raises Error ("Nothing was changed ...") when the engine recorded failures.
void StopOnFailures(const TQVS& engine);
// The folders a run locks: the game folder and every loose archive's.
std::vector<std::string> RunFolders(const Program& program, const EngineSteps& steps);

// The full sequence after a script that recorded tasks.
void RunEngineAfterScript(Program& program);

// Lines an operation generates: the FSH line ("fshhashing " + the
// -fshhashing= option, or "random_only") and the game line ("gametype " +
// the -gametype= option; none without it).
std::string FshLine(const Program& program);
void AddGameLine(const Program& program, std::vector<std::string>& lines);
// Runs generated lines with the interpreter (nothing without one).
void RunGeneratedLines(Program& program, std::vector<std::string>& lines);

}  // namespace kovra
