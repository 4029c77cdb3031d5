#pragma once
// The progress window: a borderless, always-on-top 362 x 65 window centred on
// the screen, showing a version line, a minimise button, the bar and the text
// of the current section on a rounded white body. It runs on the caller's
// thread; the toolkit must have been started there (see library_state.h).
#include <cstdint>
#include <string>

#include "progressbar/bar_sections.h"

struct _GtkWidget;

namespace qvspbar {

class ProgressWindow {
 public:
  // Builds the window hidden; nothing shows before the first section or
  // progress.
  ProgressWindow();
  ~ProgressWindow();
  ProgressWindow(const ProgressWindow&) = delete;
  ProgressWindow& operator=(const ProgressWindow&) = delete;

  void SetVersion(int32_t major, int32_t minor, int32_t build);
  void SetSection(const std::string& text, int32_t part);
  // Also handles the window's pending events: this is what keeps the window
  // live while the caller works.
  void SetProgress(int32_t current, int32_t total);
  void SetTitle(const std::string& text);

  // Called by the toolkit when the window is gone.
  void Forget() { window_ = nullptr; }

 private:
  void ShowBar();
  void ShowIfHidden();

  _GtkWidget* window_ = nullptr;
  _GtkWidget* info_ = nullptr;
  _GtkWidget* bar_ = nullptr;
  _GtkWidget* caption_ = nullptr;
  BarSections sections_;
  std::string sectionText_;
};

// Runs the toolkit's pending events, a bounded number of them, so that a
// source that is always ready cannot hold the caller.
void ProcessPendingEvents();

}  // namespace qvspbar
