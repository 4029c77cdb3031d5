#include "progressbar/win32/library_state.h"

#include <windows.h>

#include <memory>

namespace qvspbar {

namespace {

enum class Desktop { NotChecked, Ready, Unusable };

HINSTANCE module = nullptr;
Desktop desktop = Desktop::NotChecked;
std::unique_ptr<ProgressWindow> window;

// A service runs on a window station nobody sees; a window there would only
// cost the run its message handling.
bool InteractiveWindowStation() {
  USEROBJECTFLAGS flags{};
  HWINSTA station = GetProcessWindowStation();
  if (!station || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// An interactive window station, with the window class and the common
// controls registered. Decided once.
bool DesktopReady() {
  if (desktop == Desktop::NotChecked) {
    desktop = module && InteractiveWindowStation() && ProgressWindow::RegisterWindowClass(module) ? Desktop::Ready
                                                                                                 : Desktop::Unusable;
  }
  return desktop == Desktop::Ready;
}

}  // namespace

ProgressWindow* Window() {
  if (!DesktopReady()) return nullptr;
  if (!window) window = std::make_unique<ProgressWindow>(module);
  return window->Made() ? window.get() : nullptr;
}

bool CanShowWindow() { return Window() != nullptr; }

void CloseWindow() { window.reset(); }

}  // namespace qvspbar

// Windows made here run this library's code, so none may outlive it: a
// library unloaded without its close still takes its window and class along.
// At process exit the system clears them itself, and other libraries may
// already be gone, so nothing is touched then.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    qvspbar::module = instance;
    DisableThreadLibraryCalls(instance);
  } else if (reason == DLL_PROCESS_DETACH) {
    if (reserved) {
      (void)qvspbar::window.release();
    } else {
      qvspbar::CloseWindow();
      if (qvspbar::desktop == qvspbar::Desktop::Ready) qvspbar::ProgressWindow::UnregisterWindowClass(qvspbar::module);
    }
  }
  return TRUE;
}
