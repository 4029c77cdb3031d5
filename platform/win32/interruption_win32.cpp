#include <atomic>

#include "platform/interruption.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

// The system ends the process about five seconds after a console window is
// closed, whatever the handler does; the run is given most of them.
constexpr DWORD kCloseWaitMilliseconds = 4500;
constexpr DWORD kPollMilliseconds = 50;

std::atomic<bool> ended{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RecordInterruption(130);
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RecordInterruption(129);
      // Returning ends the process at once: wait here while the run
      // abandons or finishes on its own thread.
      for (DWORD waited = 0; !ended.load() && waited < kCloseWaitMilliseconds; waited += kPollMilliseconds) {
        ::Sleep(kPollMilliseconds);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void CatchInterruptions() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RunEnded() { ended.store(true); }

}  // namespace kovra
