#pragma once
// Drives the game file-system engine for a script run and for the
// operations that generate script lines.
#include <string>
#include <vector>

namespace kovra {

class Program;

// Which engine steps a run takes, in the engine's fixed order: Mount,
// MountBigs, ProcessTasks + ApplyTasks, CreateFat, CreateBhFiles, Unpack.
struct EngineSteps {
  std::string root;        // the game folder; "" for none
  bool giveGame = true;    // hand the current game record to the engine
  bool mountBigs = true;
  bool applyTasks = true;  // ProcessTasks with the interpreter's tasks, then ApplyTasks
  bool createFat = true;
  bool createBh = true;
  std::string unpackTo;    // Unpack into this folder when not ""
  bool decompress = false;   // Unpack's options, as -depackbig takes them
  bool createPaths = false;
};

// Runs the steps over what the interpreter recorded, then ends the engine.
// Problems with tasks and archives are reported; errors the engine raises
// (an unreadable FAT) pass through.
void RunEngine(Program& program, const EngineSteps& steps);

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
