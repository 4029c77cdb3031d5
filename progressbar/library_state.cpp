#include "progressbar/library_state.h"

#include <gtk/gtk.h>

#include <memory>

namespace qvspbar {

namespace {

enum class Toolkit { NotStarted, Ready, NoDisplay };

Toolkit toolkit = Toolkit::NotStarted;
std::unique_ptr<ProgressWindow> window;

}  // namespace

bool ToolkitReady() {
  if (toolkit == Toolkit::NotStarted) {
    // The host formats numbers and compares names under its own locale.
    gtk_disable_setlocale();
    // X11 first (also through XWayland): it is where keeping the window above
    // others and placing it are honoured.
    gdk_set_allowed_backends("x11,*");
    toolkit = gtk_init_check(nullptr, nullptr) ? Toolkit::Ready : Toolkit::NoDisplay;
  }
  return toolkit == Toolkit::Ready;
}

ProgressWindow* Window() {
  if (!ToolkitReady()) return nullptr;
  if (!window) window = std::make_unique<ProgressWindow>();
  return window.get();
}

void CloseWindow() { window.reset(); }

}  // namespace qvspbar
