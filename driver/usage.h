#pragma once
#include <string>

namespace kovra {

// The usage text exactly as printed, CR LF line ends, with its leading empty
// line and the one empty line after it.
std::string UsageText();

}  // namespace kovra
