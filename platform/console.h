#pragma once
// The console: standard output (flushed at once) and standard error. Text is
// written as held, without character-set conversion.
#include <string_view>

namespace kovra {

void ConsoleOut(std::string_view text);
void ConsoleError(std::string_view text);

}  // namespace kovra
