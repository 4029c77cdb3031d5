#pragma once
// The progress window on plain Win32: a borderless, always-on-top 362 x 65
// layered window centred on the primary screen. Its background is purple,
// which is also its transparent colour key, so only the rounded white body
// shows, with a version line, a minimise button, the bar and the text of the
// current section. It lives on the thread that made it; every call must come
// from there.
#include <cstdint>
#include <string>

#include "progressbar/bar_sections.h"

struct HINSTANCE__;
struct HWND__;
struct HFONT__;

namespace qvspbar {

class ProgressWindow {
 public:
  // Registers the window class of `module` (the library itself). False when
  // the system refuses; then no window can be made.
  static bool RegisterWindowClass(HINSTANCE__* module);
  // Unregisters it; no window of the class may be left.
  static void UnregisterWindowClass(HINSTANCE__* module);

  // Makes the window hidden; nothing shows before the first section or
  // progress. Made() is false when the system refused to make it, and every
  // other call then does nothing.
  explicit ProgressWindow(HINSTANCE__* module);
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  bool Made() const { return window_ != nullptr; }

  void SetVersion(int32_t major, int32_t minor, int32_t build);
  void SetSection(const std::wstring& text, int32_t part);
  // Also handles the thread's pending messages: this is what keeps the
  // window live while the caller works.
  void SetProgress(int32_t current, int32_t total);
  void SetTitle(const std::wstring& text);

  // For the window procedure.
  void Paint();
  void Minimise();
  void Forget() { window_ = nullptr; }
  HWND__* MinimiseButton() const { return minimise_; }

 private:
  void ShowBar();
  void ShowIfHidden();
  void Repaint();

  HWND__* window_ = nullptr;
  HWND__* bar_ = nullptr;
  HWND__* minimise_ = nullptr;
  HFONT__* infoFont_ = nullptr;
  HFONT__* captionFont_ = nullptr;
  std::wstring info_ = L"Kovra";
  std::wstring caption_ = L"...";
  BarSections sections_;
};

// Handles the thread's pending messages, for any of its windows, a bounded
// number of them, so that a stream of messages cannot hold the caller. A quit
// message is taken from the queue and dropped: the caller has no message loop
// for it to end.
void ProcessPendingMessages();

}  // namespace qvspbar
