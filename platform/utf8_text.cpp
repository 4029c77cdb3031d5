/*
 * Encodes code points as UTF-8, checks text for well-formed UTF-8 and converts Windows-1252 bytes
 * into UTF-8; the conversion encodes each byte's code point through AppendUtf8.
 */
#include "platform/utf8_text.h"

namespace kovra {

// Picks the length from the code's range: below 0x80 one byte, below 0x800 two, below 0x10000
// three, else four; e.g. 0xE9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page leaves the byte unassigned.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

bool IsUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // Lead bytes 0xC0 and 0xC1 fall to the refusal: they could only start two-byte forms of codes
    // below 0x80.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    // Checked before reading continuations, so a sequence cut off at the end is refused rather
    // than read past; i is below the size, so the subtraction cannot wrap.
    if (text.size() - i < length) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = code << 6 | (byte(i + k) & 0x3Fu);
    }
    // The smallest code each length may carry; e.g. 0xE0 0x80 0x80 decodes to 0, under 0x800, and
    // is refused as overlong.
    const uint32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0x80;
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
    i += length;
  }
  return true;
}

bool Utf8FromWindows1252(std::string_view text, std::string& utf8) {
  constexpr uint32_t kReplacement = 0xFFFD;
  utf8.clear();
  utf8.reserve(text.size());
  bool lossless = true;
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    uint32_t code = byte;
    // Only 0x80..0x9F go through the table; every other byte keeps its own value as the code
    // point.
    if (byte >= 0x80 && byte < 0xA0) {
      code = kWindows1252High[byte - 0x80];
      if (code == 0) {
        lossless = false;
        code = kReplacement;
      }
    }
    AppendUtf8(utf8, code);
  }
  return lossless;
}

}  // namespace kovra
