#pragma once
// Script files: 8-bit text split into lines at CR LF, a lone CR and a lone
// LF. An empty line counts as a line; a final line break ends the last line
// and does not start another.
//
// Windows editors save scripts with a byte-order mark: a UTF-8 mark is
// skipped, and a file that starts with a UTF-16 mark (either byte order) is
// read as UTF-16 and made 8-bit text (platform/utf16_text.h). Any other file
// holding a zero byte is no 8-bit text (most likely UTF-16 saved without a
// mark) and is refused.
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

std::vector<std::string> SplitScriptText(std::string_view text);

struct ScriptFileText {
  std::vector<std::string> lines;
  // How the file was written when it was not plain 8-bit text
  // ("UTF-8 with a byte-order mark", "UTF-16 little-endian",
  // "UTF-16 big-endian"); "" otherwise.
  std::string encoding;
};
// Raises Error (naming the path) when the file cannot be opened or read, or
// when it is no text (a zero byte outside UTF-16).
ScriptFileText ReadScriptFile(const std::string& path);

}  // namespace kovra
