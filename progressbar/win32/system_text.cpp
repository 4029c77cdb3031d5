#include "progressbar/win32/system_text.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace qvspbar {

std::wstring SystemText(const char* text) {
  if (!text || !*text) return {};
  const size_t length = std::strlen(text);
  // The window has no use for a text this long, and the call takes an int.
  const int bytes = length > INT_MAX / 2 ? INT_MAX / 2 : static_cast<int>(length);
  const int wide = MultiByteToWideChar(CP_ACP, 0, text, bytes, nullptr, 0);
  if (wide <= 0) return {};
  std::wstring converted(static_cast<size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, bytes, converted.data(), wide);
  return converted;
}

}  // namespace qvspbar
