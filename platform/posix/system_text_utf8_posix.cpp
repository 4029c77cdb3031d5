#include "platform/utf8_text.h"

namespace kovra {

// Linux's 8-bit text is UTF-8 already; a name in another code page is not.
std::optional<std::string> Utf8FromSystemText(std::string_view text) {
  if (!IsUtf8(text)) return std::nullopt;
  return std::string(text);
}

}  // namespace kovra
