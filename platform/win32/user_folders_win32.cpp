/*
 * Gives the program's per-user folder as LOCALAPPDATA followed by "\kovra\", or an empty string
 * when the variable is unset.
 */
#include <string>

#include "platform/user_folders.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

std::string UserStateFolder() {
  const DWORD needed = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), needed);
  // A length at or above the measured size means the value changed in between, and it is treated
  // as missing.
  if (length == 0 || length >= needed) return {};
  value.resize(length);
  return win32::NarrowText(value) + "\\kovra\\";
}

}  // namespace kovra
