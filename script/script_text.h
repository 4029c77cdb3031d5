#pragma once
// Script files: 8-bit text split into lines at CR LF, a lone CR and a lone
// LF. An empty line counts as a line; a final line break ends the last line
// and does not start another.
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

std::vector<std::string> SplitScriptText(std::string_view text);
// Raises Error (naming the path) when the file cannot be opened or read.
std::vector<std::string> ReadScriptFile(const std::string& path);

}  // namespace kovra
