#pragma once
// The event dispatcher through which every subsystem reports. Its outlets:
// the OnEvent handler (the log), an optional progress display (the window)
// and an optional progress line (the terminal). Progress reaches the two
// displays only, never the log. Subsystems hold a `TEventer*` that may be
// null and send nothing then; use Report() for that.
#include <string_view>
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

// A bound progress display. While the window (the progress window library,
// bound through LoadProgressBar, events/progress_library.h) is bound the
// dispatcher is Enabled and section events go to it instead of OnEvent. The
// terminal's progress line (events/progress_line.h) is bound beside it and
// changes nothing else.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void ShowSection(const std::string& codename) = 0;
  // The position within the current section, `current` of `total`.
  virtual void ShowProgress(int32_t current, int32_t total) = 0;
  // What the step is on: `item` (a file or archive, "" for none) and `done`
  // of `total` bytes, or of the step's units when `bytes` is false. A
  // display without such detail ignores it.
  virtual void ShowState(std::string_view /*item*/, uint64_t /*done*/, uint64_t /*total*/, bool /*bytes*/) {}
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
  // The step's progress: `current` of `total` units done (archives, files,
  // lines), the next one being `item` when given.
  void Progress(int32_t current, int32_t total, std::string_view item = {});
  // Progress within the unit the step is on: `done` of `total` bytes of
  // `item`. The window's bar moves by that share of one unit of the step's
  // last Progress (or across the whole section when there was none); the
  // line shows the bytes.
  void ProgressBytes(std::string_view item, uint64_t done, uint64_t total);
  // While Enabled, the display shows the program's version; otherwise nothing.
  void Version(int32_t major, int32_t minor, int32_t build, const std::string& status);
  // Binds a display (Enabled becomes true); replaces any display bound before.
  void BindDisplay(std::unique_ptr<ProgressDisplay> display);
  ProgressDisplay* Display() const { return display_.get(); }
  // Binds the terminal's progress line; replaces any line bound before.
  void BindLine(std::unique_ptr<ProgressDisplay> line);
  // Ends the displays that are bound. The dispatcher is not used afterwards.
  void Shutdown();

 private:
  std::unique_ptr<ProgressDisplay> display_;
  std::unique_ptr<ProgressDisplay> line_;
  // The step's last Progress, which ProgressBytes moves within.
  int32_t stepDone_ = 0;
  int32_t stepTotal_ = 0;
};

inline void Report(TEventer* eventer, const void* sender, TMessageKind kind, const std::string& text) {
  if (eventer) eventer->Event(sender, kind, text);
}
inline void ReportProgress(TEventer* eventer, int32_t current, int32_t total) {
  if (eventer) eventer->Progress(current, total);
}

}  // namespace kovra
