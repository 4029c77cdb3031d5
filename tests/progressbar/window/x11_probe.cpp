/*
 * Inspects the X server over a client connection of its own: lists the root window's mapped
 * children, matches them by their _NET_WM_NAME bytes, and reads their geometry, _NET_WM_STATE
 * atoms, Motif decoration hints and the screen's pixels. ViewableWindows and Grab call XSync
 * first, so earlier requests on this connection, such as XTest clicks, are handled before the
 * answer is read. Click needs the XTest extension on the server. The connection opened in the
 * constructor is closed in the destructor.
 */
#include "progressbar/window/x11_probe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <fstream>
#include <stdexcept>

namespace kovra::test {

namespace {

// Reads a window property of 32-bit items (Xlib hands them out as longs).
std::vector<unsigned long> LongProperty(Display* display, Window window, const char* name, Atom type) {
  Atom property = XInternAtom(display, name, False);
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Reads up to 64 items from offset 0 without deleting the property; a missing property, another
  // type or a format other than 32 leaves the vector empty. Xlib stores each 32-bit item in a
  // long, hence the unsigned long view below.
  if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

std::string TextProperty(Display* display, Window window, const char* name) {
  Atom property = XInternAtom(display, name, False);
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length counts 32-bit units, so up to 4096 bytes of any type are read; only 8-bit data is
  // kept, so a window without this name never equals a non-empty title.
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &actualType, &format, &count,
                         &after, &data) == Success &&
      data && format == 8) {
    text.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return text;
}

// Shifts the mask down to its lowest set bit and scales that field to 0–255: with a green mask of
// 0x07E0 the shift is 5 and the field maximum 63, so a field of 32 gives 32 * 255 / 63 = 129. A
// zero mask returns 0 first, because the loop would never find a set bit.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return static_cast<uint8_t>(((pixel >> shift) & mask) * 255 / mask);
}

}  // namespace

X11Probe::X11Probe(const std::string& displayName) : display_(XOpenDisplay(displayName.c_str())) {
  if (!display_) throw std::runtime_error("cannot open display " + displayName);
}

X11Probe::~X11Probe() { XCloseDisplay(display_); }

int X11Probe::ScreenWidth() const { return DisplayWidth(display_, DefaultScreen(display_)); }
int X11Probe::ScreenHeight() const { return DisplayHeight(display_, DefaultScreen(display_)); }

// Lists only direct children of the root whose map state is IsViewable, in the bottom-to-top order
// XQueryTree returns; a failed query gives an empty list, so nothing is found and the count is
// zero.
std::vector<unsigned long> X11Probe::ViewableWindows() {
  XSync(display_, False);
  Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<unsigned long> viewable;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return viewable;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
      viewable.push_back(children[i]);
    }
  }
  if (children) XFree(children);
  return viewable;
}

// The first match in stacking order wins, bottom first; a window that sets only WM_NAME is never
// found.
std::optional<unsigned long> X11Probe::FindWindow(const std::string& title) {
  for (unsigned long window : ViewableWindows()) {
    if (TextProperty(display_, window, "_NET_WM_NAME") == title) return window;
  }
  return std::nullopt;
}

int X11Probe::CountWindows() { return static_cast<int>(ViewableWindows().size()); }

// Screen -1 means the pointer's current screen; after the press and release the pointer goes to
// (0,0), and XSync waits until the server has taken all four events.
void X11Probe::Click(int x, int y) {
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XTestFakeMotionEvent(display_, -1, 0, 0, CurrentTime);
  XSync(display_, False);
}

// x and y are the window's origin translated into root coordinates, so they hold even when the
// window sits inside a frame; width and height exclude the border.
WindowPlace X11Probe::Place(unsigned long window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display_, window, &attributes);
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return {x, y, attributes.width, attributes.height};
}

bool X11Probe::HasState(unsigned long window, const char* state) {
  Atom wanted = XInternAtom(display_, state, False);
  for (unsigned long atom : LongProperty(display_, window, "_NET_WM_STATE", XA_ATOM)) {
    if (atom == wanted) return true;
  }
  return false;
}

// Flags are item 0 and decorations item 2; bit 1 of the flags says decorations are given, and
// decorations 0 asks for none. The property's type must be the _MOTIF_WM_HINTS atom itself.
bool X11Probe::AsksForNoFrame(unsigned long window) {
  Atom hintsType = XInternAtom(display_, "_MOTIF_WM_HINTS", False);
  std::vector<unsigned long> hints = LongProperty(display_, window, "_MOTIF_WM_HINTS", hintsType);
  constexpr unsigned long kDecorationsGiven = 1UL << 1;
  return hints.size() >= 3 && (hints[0] & kDecorationsGiven) && hints[2] == 0;
}

// Reads from the root window, so the image is what the screen shows there, overlapping windows
// included. A null XGetImage yields a 0 by 0 image with no pixels, on which At must not be called.
ScreenImage X11Probe::Grab(const WindowPlace& area) {
  XSync(display_, False);
  ScreenImage image;
  XImage* shot = XGetImage(display_, DefaultRootWindow(display_), area.x, area.y,
                           static_cast<unsigned int>(area.width), static_cast<unsigned int>(area.height), AllPlanes,
                           ZPixmap);
  if (!shot) return image;
  image.width = area.width;
  image.height = area.height;
  image.pixels.reserve(static_cast<size_t>(area.width) * static_cast<size_t>(area.height));
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      unsigned long pixel = XGetPixel(shot, x, y);
      image.pixels.push_back({Channel(pixel, shot->red_mask), Channel(pixel, shot->green_mask),
                              Channel(pixel, shot->blue_mask)});
    }
  }
  XDestroyImage(shot);
  return image;
}

void X11Probe::PaintBackground(uint32_t rgb) {
  Window root = DefaultRootWindow(display_);
  XColor colour{};
  // Each byte is widened to XColor's 16-bit range by multiplying by 0x101: 0x80 becomes 0x8080 and
  // 0xff becomes 0xffff.
  colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
  colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
  colour.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
  XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &colour);
  XSetWindowBackground(display_, root, colour.pixel);
  XClearWindow(display_, root);
  XSync(display_, False);
}

void WritePpm(const ScreenImage& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (const Rgb& p : image.pixels) out.put(static_cast<char>(p.r)).put(static_cast<char>(p.g)).put(static_cast<char>(p.b));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace kovra::test
