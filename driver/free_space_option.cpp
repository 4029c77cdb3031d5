/*
 * Takes the free-space percentage from the -freespace option, then from the configuration
 * variable, then falls back to 25.
 */
#include "driver/free_space_option.h"

#include "driver/program.h"
#include "platform/error.h"
#include "script/integer_text.h"
#include "script/scnparser.h"

namespace kovra {

uint32_t FreeSpacePercent(const Program& program) {
  constexpr const char* kVariable = "$_FREESPACE$";  // set by <archives><freespace>
  std::string text = program.Cmd.ParamValue("freespace");
  if (text.empty() && program.Parser) {
    text = program.Parser->ExpandVariables(kVariable);
    // A result equal to the variable's own name means the variable is not set, so the default
    // applies.
    if (text == kVariable) text.clear();
  }
  if (text.empty()) return 25;
  std::optional<int32_t> value = ReadIntegerText(text);
  if (!value || *value < 0 || *value > 100) {
    throw Error("Invalid free space limit: " + text + " (a percentage from 0 to 100 is expected)");
  }
  return static_cast<uint32_t>(*value);
}

}  // namespace kovra
