#include <climits>

#include "platform/utf8_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

// The system code page to UTF-16 and on to UTF-8; a byte the code page does
// not define fails the first step rather than becoming "?".
std::optional<std::string> Utf8FromSystemText(std::string_view text) {
  if (text.empty()) return std::string();
  if (text.size() >= INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int wide = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (wide <= 0) return std::nullopt;
  std::wstring utf16(static_cast<size_t>(wide), L'\0');
  if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, utf16.data(), wide) != wide) {
    return std::nullopt;
  }
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), wide, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

}  // namespace kovra
