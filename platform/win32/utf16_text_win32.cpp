#include "platform/utf16_text.h"

#include "platform/win32/wide_text.h"

namespace kovra {

std::string TextFromUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
  std::wstring wide;
  wide.reserve(bytes.size() / 2);
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const unsigned a = bytes[i], b = bytes[i + 1];
    wide.push_back(static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
  }
  // The conversion to the code page deals with surrogates itself.
  return win32::NarrowText(wide);
}

}  // namespace kovra
