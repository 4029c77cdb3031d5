#pragma once
// The library's one window. It is made on the first call of an export that
// needs it, on the caller's thread (which must be the thread of every later
// call), and freed by CloseWindow.
#include "progressbar/win32/progress_window.h"

namespace qvspbar {

// True when a window made here can be seen: the process is on an interactive
// window station (not a service's hidden one) and the window class and the
// common controls are registered. Decided once.
bool DesktopReady();

// The window, made hidden when needed; nullptr when DesktopReady() is false
// or the system refused to make it.
ProgressWindow* Window();

// Frees the window, if there is one. A later Window() makes a new one.
void CloseWindow();

}  // namespace qvspbar
