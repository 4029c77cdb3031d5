#pragma once
// The configuration's FAT exception rules: corrections applied to the FAT
// record of particular files when the FAT is rebuilt.
#include <cstdint>
#include <string>

#include "archive/fat_entry.h"
#include "index/game.h"

namespace kovra {

// Applies the first exception whose `match` mask (MatchesMask: whole name,
// case ignored, "*", "?", "[set]") matches `name`: a non-zero `size` replaces
// the entry's size, a `compression` other than 3 ("nochange") replaces its
// compressed flag, and `actualsize` sets the size to `storedSize` (winning
// over `size`). No match leaves the entry unchanged. Never raises.
void ApplyFatExceptions(const TFatExceptionTable& exceptions, const std::string& name, TFatEntry& entry,
                        uint32_t storedSize);

}  // namespace kovra
