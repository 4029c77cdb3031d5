#pragma once
// The library's one window. It is made on the first call of an export that
// needs it, on the caller's thread (which must be the thread of every later
// call), and freed by CloseWindow.
#include "progressbar/win32/progress_window.h"

namespace qvspbar {

// The window, made hidden when needed; nullptr when the process has no
// desktop anyone sees (a service's window station) or the system refused to
// make the window (Wine without a display, for one). A refusal stands until
// CloseWindow.
ProgressWindow* Window();

// True when the window could be made (it is then made, hidden).
bool CanShowWindow();

// Frees the window, if there is one. A later Window() makes a new one.
void CloseWindow();

}  // namespace qvspbar
