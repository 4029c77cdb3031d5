#pragma once
// Names for temporary files and folders that another run picking one at the
// same moment will not pick. They do not draw on the program's random
// generator, whose sequence belongs to the FSH hashes.
#include <string>

namespace kovra::win32 {

// Hex digits from the process id, a fine clock and a counter.
std::wstring UniqueSuffix();

}  // namespace kovra::win32
