#pragma once
// The share of an archive that a change may leave unused before the archive
// is rewritten without gaps: the option -freespace=<percent>, else the
// configuration's <archives><freespace>, else 25.
#include <cstdint>

namespace kovra {

class Program;

// Raises Error "Invalid free space limit: <text> (a percentage from 0 to
// 100 is expected)" for anything but a whole number from 0 to 100.
uint32_t FreeSpacePercent(const Program& program);

}  // namespace kovra
