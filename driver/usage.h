#pragma once
#include <string>

namespace kovra {

// The usage text exactly as printed, with the program's name and the line
// end of this system (platform/system_text.h), its leading empty line and
// the one empty line after it.
std::string UsageText();
// Every operation and option UsageText leaves out, made from the tables of
// driver/option_table.h, printed right after it in its style.
std::string MoreUsageText();

}  // namespace kovra
