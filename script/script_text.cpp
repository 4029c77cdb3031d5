/*
 * Reads a script file's bytes, turns them into 8-bit text according to any leading byte-order
 * mark, and splits that text into lines. ReadScriptFile does the mark detection and conversion and
 * records which encoding it found. It then hands the text to SplitScriptText, which callers that
 * already hold text can also use directly.
 */
#include "script/script_text.h"

#include <algorithm>
#include <span>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/utf16_text.h"

namespace kovra {

std::vector<std::string> SplitScriptText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only CR and LF end a line; every other byte, tabs and zero bytes included, stays part of the
    // current line.
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF counts as one break: skipping its LF keeps it from ending an extra empty line, so
    // "a\r\nb" gives "a","b" while "a\n\nb" gives "a","","b".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // Text after the last break is a line of its own; a trailing break adds nothing, so "a\n" gives
  // one line and empty text gives none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

namespace {

bool StartsWith(std::span<const uint8_t> bytes, std::initializer_list<uint8_t> mark) {
  return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
}

}  // namespace

ScriptFileText ReadScriptFile(const std::string& path) {
  FileStream file(path, OpenMode::Read);
  const std::vector<uint8_t> bytes = file.ReadToEnd();
  const std::span<const uint8_t> all(bytes);
  ScriptFileText result;
  std::string text;
  // A UTF-16 mark is tested first; any file without one takes the 8-bit path.
  if (StartsWith(all, {0xFF, 0xFE}) || StartsWith(all, {0xFE, 0xFF})) {
    const bool bigEndian = all[0] == 0xFE;
    result.encoding = bigEndian ? "UTF-16 big-endian" : "UTF-16 little-endian";
    // The two mark bytes are dropped before conversion.
    text = TextFromUtf16(all.subspan(2), bigEndian);
  } else {
    std::span<const uint8_t> rest = all;
    if (StartsWith(all, {0xEF, 0xBB, 0xBF})) {
      result.encoding = "UTF-8 with a byte-order mark";
      rest = all.subspan(3);
    }
    // The zero-byte test runs after a UTF-8 mark is skipped and never on UTF-16 input, where zero
    // bytes are normal.
    if (std::find(rest.begin(), rest.end(), uint8_t{0}) != rest.end()) {
      throw Error(path + " is no text file that can be run: it holds zero bytes (UTF-16 saved without a "
                         "byte-order mark?); save it as ANSI, UTF-8 or Unicode (UTF-16 with its mark)");
    }
    // Bytes are copied unchanged; encoding stays empty when there was no mark.
    text.assign(rest.begin(), rest.end());
  }
  result.lines = SplitScriptText(text);
  return result;
}

}  // namespace kovra
