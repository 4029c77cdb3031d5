#pragma once
// Looks at windows from outside, through a connection of its own to the X
// server: finds a top-level window by title, reads its place, hints and
// pixels as the screen shows them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace kovra::test {

struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

struct ScreenImage {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }
};

class X11Probe {
 public:
  // Raises std::runtime_error when the display cannot be opened.
  explicit X11Probe(const std::string& displayName);
  ~X11Probe();
  X11Probe(const X11Probe&) = delete;
  X11Probe& operator=(const X11Probe&) = delete;

  int ScreenWidth() const;
  int ScreenHeight() const;
  // A top-level window on screen (mapped and viewable) titled `title`.
  std::optional<unsigned long> FindWindow(const std::string& title);
  WindowPlace Place(unsigned long window);
  // Whether the window asks for the given _NET_WM_STATE (such as
  // "_NET_WM_STATE_ABOVE").
  bool HasState(unsigned long window, const char* state);
  // Whether the window asks to be shown without a frame (Motif hints).
  bool AsksForNoFrame(unsigned long window);
  // What the screen shows in that rectangle.
  ScreenImage Grab(const WindowPlace& area);
  // How many top-level windows are on screen.
  int CountWindows();
  // Presses and releases the first mouse button at a point of the screen,
  // then moves the pointer off to the screen's corner.
  void Click(int x, int y);
  // Fills the screen's background with one colour (0xRRGGBB).
  void PaintBackground(uint32_t rgb);

 private:
  std::vector<unsigned long> ViewableWindows();
  _XDisplay* display_ = nullptr;
};

// Writes the image as a binary PPM file.
void WritePpm(const ScreenImage& image, const std::string& path);

}  // namespace kovra::test
