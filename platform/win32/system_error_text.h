#pragma once
// The system's reason for a failed Windows API call, worded like the C
// library's error texts of the Linux build: one line, no final full stop.
#include <string>

namespace kovra::win32 {

// The text for an error code of GetLastError() (or a registry function's
// result); "error N" when the system has none. Never raises.
std::string SystemErrorText(unsigned long code);

// Raises Error("<what> <path>: <reason>") for the error code.
[[noreturn]] void FailWithCode(const std::string& what, const std::string& path, unsigned long code);

// The same for the calling thread's last error.
[[noreturn]] void FailWithLastError(const std::string& what, const std::string& path);

}  // namespace kovra::win32
