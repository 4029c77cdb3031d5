#pragma once
// The text of -verify, made from its result (engine/folder_verify.h): one
// line per finding, then one summary line.
#include <string>
#include <vector>

#include "engine/folder_verify.h"

namespace kovra {

// "unsound: zdata_03.big data/ball.fsh: ...", "index differs: fifa.fat: ...",
// "changed outside kovra: zdata_01.big kit.txt: now ..., run 3 left ...",
// "note: ...", "cut short: ...".
std::vector<std::string> VerifyLines(const VerifyResult& result);
// "Verified game/: 3 archives, fifa.fat, 3 .bh files, 12 entries of 2 kept
// runs: all agree" or, after the colon, what does not ("1 archive unsound,
// 2 index files differ, 1 entry changed outside kovra").
std::string VerifySummary(const VerifyResult& result);

}  // namespace kovra
