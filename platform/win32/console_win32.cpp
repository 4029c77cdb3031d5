#include <algorithm>
#include <climits>

#include "platform/console.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

// A console shows characters: the 8-bit text (system code page) goes to it
// as UTF-16, whatever code page the console itself is set to. A file or a
// pipe gets the bytes as they are.
void WriteAll(DWORD which, std::string_view text) {
  const HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring wide = win32::WideText(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD put = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 16384));
      if (!::WriteConsoleW(out, rest.data(), chunk, &put, nullptr) || put == 0) return;
      rest.remove_prefix(put);
    }
    return;
  }
  while (!text.empty()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), INT_MAX));
    // A closed console is not an error of the run.
    if (!::WriteFile(out, text.data(), chunk, &put, nullptr) || put == 0) return;
    text.remove_prefix(put);
  }
}

}  // namespace

void ConsoleOut(std::string_view text) { WriteAll(STD_OUTPUT_HANDLE, ConsoleSafeText(text, true)); }
void ConsoleError(std::string_view text) { WriteAll(STD_ERROR_HANDLE, ConsoleSafeText(text, true)); }

}  // namespace kovra
