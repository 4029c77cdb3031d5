#pragma once
#include <string>

namespace kovra {

// The usage text exactly as printed, CR LF line ends, with its leading empty
// line and the one empty line after it.
std::string UsageText();
// The options that act on whole runs (-preview, -undo, -history), printed
// right after UsageText in its style.
std::string RunOptionsText();

}  // namespace kovra
