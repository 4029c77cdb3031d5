/*
 * Decodes and encodes Wine's escaped registry text, and finds keys and values in a file's text
 * without parsing all of it. IndexRegistryKeys maps each normalized key path to the position after
 * its header line, and FindRegistryValueName scans from there to the next "[" line.
 * ReadRegistryEscaped turns escapes into UTF-8, and EscapeRegistryText reverses this through
 * UTF-16 units. Every position is a byte offset into the same unchanged text.
 */
#include "platform/wine_registry_text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/utf8_text.h"

namespace kovra {

namespace {

// Returns -1 for a non-hex character, so callers test for a result of 0 or more.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Up to four hex digits at `pos`; nullopt (pos unchanged) when there is none.
std::optional<uint32_t> ReadHexUnit(const std::string& text, size_t& pos) {
  uint32_t code = 0;
  int digits = 0;
  // The reader stops after four digits or at the first non-hex character: "e9z" gives 0xE9 with
  // pos left on "z".
  while (digits < 4 && pos < text.size() && HexDigit(text[pos]) >= 0) {
    code = code * 16 + static_cast<uint32_t>(HexDigit(text[pos++]));
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return code;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The UTF-16 units of a text taken as UTF-8; a byte that does not begin a
// well-formed sequence stands for the character of its own value.
std::vector<uint16_t> Utf16Units(const std::string& text) {
  std::vector<uint16_t> units;
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  for (size_t i = 0; i < text.size();) {
    const uint8_t lead = byte(i);
    uint32_t code = lead;
    size_t length = 1;
    // Lead bytes 0xC0 and 0xC1 are excluded because they could only encode overlong forms; for
    // example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF && continuation(i + 1)) {
      code = ((lead & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
      uint32_t candidate = ((lead & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
      // Overlong and surrogate results are rejected, so code stays the lead byte and length stays
      // 1, and the lone byte becomes U+0000 to U+00FF.
      if (candidate >= 0x800 && !(candidate >= 0xD800 && candidate <= 0xDFFF)) {
        code = candidate;
        length = 3;
      }
    } else if (lead >= 0xF0 && lead <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
      uint32_t candidate = ((lead & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                           (byte(i + 3) & 0x3Fu);
      if (candidate >= 0x10000 && candidate <= 0x10FFFF) {
        code = candidate;
        length = 4;
      }
    }
    // Values beyond the BMP are split into a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
    // giving 0xD800 + 0x3D and 0xDC00 + 0x200.
    if (code >= 0x10000) {
      code -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (code >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(code));
    }
    i += length;
  }
  return units;
}

}  // namespace

std::optional<std::string> ReadRegistryEscaped(const std::string& text, size_t& pos, char terminator) {
  std::string out;
  // The newline test keeps a read from running into the next line; an unterminated text gives
  // nullopt.
  while (pos < text.size() && text[pos] != '\n') {
    char c = text[pos++];
    if (c == terminator) return out;
    // A backslash as the text's last character is kept literally.
    if (c != '\\' || pos >= text.size()) {
      out += c;
      continue;
    }
    char e = text[pos++];
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'e': out += '\x1b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        std::optional<uint32_t> code = ReadHexUnit(text, pos);
        // "\x" with no hex digit after it yields a plain "x".
        if (!code) {
          out += 'x';
          break;
        }
        // A high surrogate combines only with an immediately following "\x" low surrogate: D83D
        // and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Otherwise pos stays put and the
        // high unit is appended alone.
        if (IsHighSurrogate(*code) && text.compare(pos, 2, "\\x") == 0) {
          size_t after = pos + 2;
          std::optional<uint32_t> low = ReadHexUnit(text, after);
          if (low && IsLowSurrogate(*low)) {
            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
            pos = after;
          }
        }
        AppendUtf8(out, *code);
        break;
      }
      default:
        // Octal takes one to three digits, so "\101" gives "A" and "\0015" gives U+0001 followed
        // by "5".
        if (e >= '0' && e <= '7') {
          uint32_t code = static_cast<uint32_t>(e - '0');
          for (int digits = 1; digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++digits) {
            code = code * 8 + static_cast<uint32_t>(text[pos++] - '0');
          }
          AppendUtf8(out, code);
        } else {
          // Any other escaped character stands for itself, which covers "\\", "\"", "\[" and "\]".
          out += e;
        }
    }
  }
  return std::nullopt;
}

// Each entry is indexed by a control character's code; a zero entry means that character is
// written in octal.
std::string EscapeRegistryText(const std::string& text, const char* delimiters) {
  // Wine's own escapes for control characters; the others go in octal.
  static const char kEscapes[32] = {0, 0, 0, 0, 0, 0, 0, 'a', 'b', 't', 'n', 'v', 'f', 'r', 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0,   0,   0,   0,   'e', 0,   0,   0, 0};
  // Cutting the text at the first zero byte drops everything after it; find returns npos when
  // there is none, so the whole text is kept.
  const std::vector<uint16_t> units = Utf16Units(text.substr(0, text.find('\0')));
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t unit = units[i];
    const bool hasNext = i + 1 < units.size();
    // A next unit of 128 or more counts as -1, so isxdigit only ever sees ASCII values.
    const int next = hasNext && units[i + 1] < 128 ? units[i + 1] : -1;
    if (unit > 127) {
      // A following hex digit would be read as part of a short escape.
      const bool pad = next >= 0 && std::isxdigit(next);
      // "é" followed by "a" becomes "\x00e9a" rather than "\xe9a", which ReadHexUnit would take as
      // 0xE9A.
      std::snprintf(buffer, sizeof buffer, pad ? "\\x%04x" : "\\x%x", unit);
      out += buffer;
    } else if (unit < 32) {
      if (kEscapes[unit]) {
        out += '\\';
        out += kEscapes[unit];
      } else {
        const bool pad = next >= '0' && next <= '7';
        std::snprintf(buffer, sizeof buffer, pad ? "\\%03o" : "\\%o", unit);
        out += buffer;
      }
    } else {
      const char c = static_cast<char>(unit);
      if (c == '\\' || std::strchr(delimiters, c)) out += '\\';
      out += c;
    }
  }
  return out;
}

std::string RegistryKeyOf(const std::string& path) {
  std::string key;
  for (char c : path) {
    if (c == '\\') {
      if (!key.empty() && key.back() != '\\') key += '\\';
    } else {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

size_t NextRegistryLine(const std::string& text, size_t pos) {
  size_t end = text.find('\n', pos);
  return end == std::string::npos ? text.size() : end + 1;
}

// Only lines that start with "[" are treated as keys. The header line and key names that are not
// closed on their line are skipped. The body starts on the line after the "]", past any timestamp
// that follows it.
RegistryKeyIndex IndexRegistryKeys(const std::string& text) {
  RegistryKeyIndex keys;
  for (size_t pos = 0; pos < text.size(); pos = NextRegistryLine(text, pos)) {
    if (text[pos] != '[') continue;
    size_t cursor = pos + 1;
    if (std::optional<std::string> name = ReadRegistryEscaped(text, cursor, ']')) {
      keys.try_emplace(RegistryKeyOf(*name), RegistryKeyLines{*name, NextRegistryLine(text, cursor)});
    }
  }
  return keys;
}

size_t FindRegistryValueName(const std::string& text, size_t body, const std::string& valueName) {
  const std::string wanted = LowerAscii(valueName);
  // Lines that start with neither "@" nor a quote, such as "#time=" or blank lines, yield no name;
  // the scan ends at the next key's header.
  for (size_t pos = body; pos < text.size() && text[pos] != '['; pos = NextRegistryLine(text, pos)) {
    size_t cursor = pos;
    std::optional<std::string> name;
    if (text[cursor] == '@') {
      name = std::string();
      ++cursor;
    } else if (text[cursor] == '"') {
      ++cursor;
      name = ReadRegistryEscaped(text, cursor, '"');
    }
    // Both names are folded with LowerAscii, so only ASCII letters compare case-insensitively.
    if (name && LowerAscii(*name) == wanted) return cursor;
  }
  return std::string::npos;
}

}  // namespace kovra
