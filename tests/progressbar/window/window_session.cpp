#include "progressbar/window/window_session.h"

#include <cstdlib>

namespace kovra::test {

XvfbDisplay& SharedDisplay() {
  static XvfbDisplay display(kScreenWidth, kScreenHeight);
  static const bool pointed = [] {
    if (display.Available()) {
      ::setenv("DISPLAY", display.Name().c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
      // No session bus here for the accessibility bridge to talk to.
      ::setenv("NO_AT_BRIDGE", "1", 1);
    }
    return true;
  }();
  (void)pointed;
  return display;
}

int FilledBarPixels(const ScreenImage& window) {
  const int row = kBarTop + kBarHeight / 2;
  int filled = 0;
  for (int x = kBarLeft; x < kBarLeft + kBarWidth && x < window.width; ++x) {
    Rgb p = window.At(x, row);
    if (p.b > 150 && p.r < 100 && p.g < 150) ++filled;  // the fill is a strong blue on a grey trough
  }
  return filled;
}

}  // namespace kovra::test
