#pragma once
// The event dispatcher through which every subsystem reports. It has two
// outlets: the OnEvent handler (the log) and an optional progress display.
// Subsystems hold a `TEventer*` that may be null and send nothing then; use
// Report() for that.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/message_kind.h"

namespace kovra {

struct TPBarSection {
  std::string codename;
  std::string text;
  int32_t part = 0;
};
using TPBarSectionArr = std::vector<TPBarSection>;

// A bound progress display (the progress window library). While one is bound
// the dispatcher is Enabled and section events go to it instead of OnEvent.
// The progress window library is bound through LoadProgressBar
// (events/progress_library.h).
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void ShowSection(const std::string& codename) = 0;
  virtual void ShowProgress(int32_t current, int32_t total) = 0;
  // A display without a version line ignores it.
  virtual void ShowVersion(int32_t /*major*/, int32_t /*minor*/, int32_t /*build*/, const std::string& /*status*/) {}
  // Closes the window and releases the library.
  virtual void Close() = 0;
};

class TEventer {
 public:
  using EventHandler = std::function<void(const void* sender, TMessageKind kind, const std::string& text)>;

  EventHandler OnEvent;
  bool Enabled = false;
  TPBarSectionArr Sections;
  std::string Title;

  // Dispatches one event; never raises of its own. An event sent while no
  // handler is installed is dropped.
  void Event(const void* sender, TMessageKind kind, const std::string& text);
  void Progress(int32_t current, int32_t total);
  // While Enabled, the display shows the program's version; otherwise nothing.
  void Version(int32_t major, int32_t minor, int32_t build, const std::string& status);
  // Binds a display (Enabled becomes true); replaces any display bound before.
  void BindDisplay(std::unique_ptr<ProgressDisplay> display);
  ProgressDisplay* Display() const { return display_.get(); }
  // Ends the display if one is bound. The dispatcher is not used afterwards.
  void Shutdown();

 private:
  std::unique_ptr<ProgressDisplay> display_;
};

inline void Report(TEventer* eventer, const void* sender, TMessageKind kind, const std::string& text) {
  if (eventer) eventer->Event(sender, kind, text);
}
inline void ReportProgress(TEventer* eventer, int32_t current, int32_t total) {
  if (eventer) eventer->Progress(current, total);
}

}  // namespace kovra
