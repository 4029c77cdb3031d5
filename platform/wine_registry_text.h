#pragma once
// The text format of Wine's registry files, shared by the reader and the
// writer of platform/wine_registry.h. A file is a header line, then keys:
//   [Software\\EA Sports\\FIFA 10] 1600000000
//   #time=1d6a2b3c4d5e6f7
//   "Install Dir"="C:\\Program Files\\EA Sports\\FIFA 10"
//   @="the default value"
// Names and strings are escaped as Wine escapes them: "\" before "\" and
// the delimiters ("[" "]" in key names, '"' in value names and strings), C
// escapes for control characters, "\x" and hex digits for UTF-16 units
// beyond ASCII.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

namespace kovra {

constexpr const char* kWineRegistryHeader = "WINE REGISTRY Version 2";

// Reads an escaped text from `pos` up to the unescaped `terminator` and
// leaves `pos` after it; UTF-16 escapes come back as UTF-8 (a surrogate
// pair as one character). nullopt when the line ends first.
std::optional<std::string> ReadRegistryEscaped(const std::string& text, size_t& pos, char terminator);

// The escaped form of an 8-bit text taken as UTF-8 (bytes that are not
// UTF-8 stand for the characters U+0080 to U+00FF), with "\" before "\" and
// before each of `delimiters`. Stops at a zero character, where Windows
// ends a string.
std::string EscapeRegistryText(const std::string& text, const char* delimiters);

// "A\\B\\" -> "a\b": separators collapsed, ends trimmed, letter case folded.
std::string RegistryKeyOf(const std::string& path);

std::string LowerAscii(std::string text);

// The position after the line that holds `pos` (the text's size at the end).
size_t NextRegistryLine(const std::string& text, size_t pos);

struct RegistryKeyLines {
  std::string name;  // as the file spells it, unescaped
  size_t body = 0;   // the line after the key's header
};
// The keys of a file by RegistryKeyOf of their paths; the first of a
// repeated key counts.
using RegistryKeyIndex = std::unordered_map<std::string, RegistryKeyLines>;
RegistryKeyIndex IndexRegistryKeys(const std::string& text);

// In the key whose lines start at `body`, the first line that names the
// value `valueName` ("" for "@"), letter case ignored: the position after
// the name, where its "=" should be. npos when the key has none.
size_t FindRegistryValueName(const std::string& text, size_t body, const std::string& valueName);

}  // namespace kovra
