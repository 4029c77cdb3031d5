/*
 * Builds a suffix in hex from the process id, the low 40 bits of the performance counter and a
 * process-wide atomic counter. Two calls in one process therefore differ even within one clock
 * tick.
 */
#include "platform/win32/unique_name.h"

#include <atomic>
#include <cwchar>

#include "platform/win32/windows_api.h"

namespace kovra::win32 {

std::wstring UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER ticks{};
  ::QueryPerformanceCounter(&ticks);
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%lx%llx%x", ::GetCurrentProcessId(),
                static_cast<unsigned long long>(ticks.QuadPart) & 0xFFFFFFFFFFull, counter.fetch_add(1));
  return text;
}

}  // namespace kovra::win32
