/*
 * Turns a Windows error code into one line of the system's message text and raises Error with it.
 * FailWithLastError passes GetLastError to FailWithCode, which builds the message.
 */
#include "platform/win32/system_error_text.h"

#include "platform/error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra::win32 {

std::string SystemErrorText(unsigned long code) {
  wchar_t buffer[512];
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer,
                                        sizeof buffer / sizeof buffer[0], nullptr);
  std::wstring text(buffer, length);
  // The system's texts end in a line break and often a full stop: "Access is denied.\r\n" becomes
  // "Access is denied".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  // A failed FormatMessageW returns length 0, which lands here too.
  if (text.empty()) return "error " + std::to_string(code);
  return NarrowText(text);
}

void FailWithCode(const std::string& what, const std::string& path, unsigned long code) {
  throw Error(what + " " + path + ": " + SystemErrorText(code));
}

void FailWithLastError(const std::string& what, const std::string& path) {
  FailWithCode(what, path, ::GetLastError());
}

}  // namespace kovra::win32
