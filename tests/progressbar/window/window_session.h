#pragma once
// What the window tests and the screenshot tool share: one private X server
// per process, which the progress window library will use, and a way to keep
// the window live until the screen shows what is expected.
#include <chrono>
#include <cstdint>
#include <thread>

#include "events/eventer.h"
#include "progressbar/window/x11_probe.h"
#include "progressbar/window/xvfb_display.h"

namespace kovra::test {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;

// The process's X server, started on first use. While it is available,
// DISPLAY names it, so the library (which opens its display once per process)
// and the programs the tests start use it.
XvfbDisplay& SharedDisplay();

// Reports progress (which runs the window's events) until `done` holds or
// ten seconds have passed; returns whether it held.
template <typename Done>
bool KeepLiveUntil(TEventer& eventer, int32_t current, int32_t total, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    eventer.Progress(current, total);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Where the bar is drawn within the window, and how far its filled part
// reaches along the bar's middle row (in pixels from the bar's left edge).
inline constexpr int kBarLeft = 8, kBarTop = 25, kBarWidth = 345, kBarHeight = 17;
int FilledBarPixels(const ScreenImage& window);

}  // namespace kovra::test
