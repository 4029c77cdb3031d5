/*
 * Returns Windows' local wall-clock time as a LocalDateTime, to the second.
 */
#include "platform/clock.h"
#include "platform/win32/windows_api.h"

namespace kovra {

LocalDateTime Now() {
  SYSTEMTIME local{};
  ::GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace kovra
