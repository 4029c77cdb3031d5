// Shows the progress window on a private X server part-way through a run and
// writes what the screen shows around it to a PPM file (for the docs).
#include <iostream>

#include "events/progress_library.h"
#include "progressbar/window/window_session.h"

// Takes one argument, the output path. It exits with 2 on misuse and with 1 when there is no X
// server, the library fails to load, or the expected bar never appears.
int main(int argc, char** argv) {
  using namespace kovra;
  using namespace kovra::test;
  if (argc != 2) {
    std::cerr << "usage: kovra_window_snapshot <out.ppm>\n";
    return 2;
  }
  if (!SharedDisplay().Available()) {
    std::cerr << "no X server for the window: " << SharedDisplay().Reason() << "\n";
    return 1;
  }
  X11Probe probe(SharedDisplay().Name());
  // Paints the screen behind the window so the shot has a plain surround.
  probe.PaintBackground(0x3b4d61);
  TEventer eventer;
  eventer.Title = "KOVRA Working...";
  eventer.Sections = {{"parse", "Initalizing...", 5},     {"mount", "Reading FIFA files...", 5},
                      {"sort_tasks", "Prepairing tasks...", 5}, {"load_files", "Loading files...", 15},
                      {"compress", "Compressing files...", 20}};
  if (!LoadProgressBar(eventer, KOVRA_PROGRESS_LIBRARY_DIR)) {
    std::cerr << "the progress window library did not load\n";
    return 1;
  }
  eventer.Version(5, 3, 10, "ALPHA");
  // Entering all five sections in turn leaves the bar at the start of the last one, at 5+5+5+15 =
  // 30.
  for (const char* section : {"parse", "mount", "sort_tasks", "load_files", "compress"}) {
    eventer.Event(nullptr, mkSection, section);
  }
  std::optional<unsigned long> window;
  ScreenImage shot;
  // 2 of 3 within a 20-part section from 30 gives 30 + 13 (40/3 = 13.33 rounds to 13), which is
  // 43, the figure checked below.
  const bool shown = KeepLiveUntil(eventer, 2, 3, [&] {
    // The window is looked up by its title until it appears, then reused on later tries.
    if (!window && !(window = probe.FindWindow(eventer.Title))) return false;
    WindowPlace place = probe.Place(*window);
    const int margin = 12;
    // The shot adds a 12-pixel margin on every side of the window.
    shot = probe.Grab({place.x - margin, place.y - margin, place.width + 2 * margin, place.height + 2 * margin});
    // The filled width must lie within 3 pixels of 43 * 343 / 100 = 147.
    return std::abs(FilledBarPixels(probe.Grab(place)) - 43 * (kBarWidth - 2) / 100) <= 3;
  });
  // Shuts the window down before anything is written, whether or not it showed.
  eventer.Shutdown();
  if (!shown) {
    std::cerr << "the window did not show the expected bar\n";
    return 1;
  }
  WritePpm(shot, argv[1]);
  return 0;
}
