#pragma once
// The library's one window and the toolkit under it. The toolkit is started on
// the first call of any export, on the caller's thread; the window is built on
// the first call that needs it and freed by CloseWindow.
#include "progressbar/progress_window.h"

namespace qvspbar {

// True when the toolkit could open a display. Decided once: the first call
// starts the toolkit without touching the host's locale, and a missing or
// unreachable display makes this false instead of ending the process.
bool ToolkitReady();

// The window, built hidden when needed; nullptr when no display is there.
ProgressWindow* Window();

// Frees the window, if there is one. A later Window() builds a new one.
void CloseWindow();

}  // namespace qvspbar
