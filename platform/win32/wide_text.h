#pragma once
// 8-bit text is text in the system code page (the "ANSI" code page). It
// becomes UTF-16 only where it is handed to the Windows API, and comes back
// from it through these two functions; nowhere else is text converted.
#include <string>
#include <string_view>

namespace kovra::win32 {

// The UTF-16 form of 8-bit text. Bytes that the code page does not define
// become the replacement character. Never raises.
std::wstring WideText(std::string_view text);

// The 8-bit form of UTF-16 text; characters the code page lacks become its
// default character ("?"). Never raises.
std::string NarrowText(std::wstring_view text);

}  // namespace kovra::win32
