#pragma once
// Additions for every file of a folder tree, each under its path below the
// folder with "/" between the parts: what -createbig and -createfs record
// when they are given a folder.
#include <string>

namespace kovra {

class Program;

// Records one add task per file below `folder` (which ends with a path
// delimiter), in name order, for the archive id `bigId` ("" for the game
// folder), compressed when `compress`, with the interpreter's current FSH
// settings. `leaveOut` names a file that is never added (the archive or
// index being made, which may lie inside the folder). Returns how many were
// recorded; none is a warning ("File not found: " + folder), counted as
// skipped. Raises Error when the folder cannot be read.
size_t RecordFolderTree(Program& program, const std::string& folder, const std::string& bigId, bool compress,
                        const std::string& leaveOut);

}  // namespace kovra
