#pragma once
// Hands what a script recorded to the game file-system engine.

namespace kovra {

class Program;

// Mounts the script's game folder and loose archives, plans, prepares and
// applies its tasks, rebuilds the FAT and (unless disabled) the .bh files,
// and ends the engine. Problems with tasks and archives are reported;
// errors the engine raises (an unreadable FAT) pass through.
void RunEngineAfterScript(Program& program);

}  // namespace kovra
