/*
 * Decodes UTF-16 code units into UTF-8 text. A surrogate pair is joined into one code point, and
 * each unpaired surrogate becomes U+FFFD.
 */
#include "platform/utf16_text.h"

#include "platform/utf8_text.h"

namespace kovra {

std::string TextFromUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  constexpr uint32_t kReplacement = 0xFFFD;
  // An odd last byte falls outside this count and is dropped.
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t i) -> uint32_t {
    const uint32_t a = bytes[2 * i], b = bytes[2 * i + 1];
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::string text;
  text.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const uint32_t code = unit(i);
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < units) {
      const uint32_t low = unit(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        // A high unit followed by a low one makes one code point, and the low unit is skipped:
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(text, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(text, code >= 0xD800 && code < 0xE000 ? kReplacement : code);
  }
  return text;
}

}  // namespace kovra
