#include <cstdint>

#include "platform/console.h"

namespace kovra {

namespace {

void AppendEscape(std::string& out, uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

// Length of the valid UTF-8 sequence starting at text[at] (2 to 4), or 0.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  // Overlong three- and four-byte forms and code points above U+10FFFF.
  if (lead == 0xE0 && byte(at + 1) < 0xA0) return 0;
  if (lead == 0xF0 && byte(at + 1) < 0x90) return 0;
  if (lead == 0xF4 && byte(at + 1) > 0x8F) return 0;
  return length;
}

}  // namespace

std::string ConsoleSafeText(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      if (keepLineBreaks && (byte == '\r' || byte == '\n' || byte == '\t')) {
        out += static_cast<char>(byte);
      } else {
        AppendEscape(out, byte);
      }
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (size_t length = Utf8SequenceLength(text, i); length > 0) {
      // U+0080 to U+009F: the C1 controls, which some terminals obey in UTF-8.
      if (byte == 0xC2 && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
        AppendEscape(out, byte);
        AppendEscape(out, static_cast<uint8_t>(text[i + 1]));
      } else {
        out.append(text.substr(i, length));
      }
      i += length;
      continue;
    }
    // A byte outside UTF-8: a letter of an 8-bit code page, or a C1 control
    // that a terminal in an 8-bit mode would obey.
    if (byte < 0xA0) {
      AppendEscape(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
    ++i;
  }
  return out;
}

}  // namespace kovra
