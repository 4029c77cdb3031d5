#include "events/progress_line.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"

namespace kovra {

namespace {

constexpr double kMinimumInterval = 0.1;  // seconds between two lines
constexpr std::string_view kCut = "...";

// The steps of the single operations, which the configuration's sections
// (made for a script's run) do not name.
struct StepName {
  std::string_view codename;
  std::string_view text;
};
constexpr StepName kOperationSteps[] = {
    {"unpack", "Unpacking files..."},
    {"rewrite_big", "Rewriting the archive..."},
    {"compress_files", "Compressing files..."},
    {"decompress_files", "Decompressing files..."},
};

std::string StepText(const TEventer& eventer, const std::string& codename) {
  for (const TPBarSection& section : eventer.Sections) {
    if (section.codename == codename) return section.text;
  }
  for (const StepName& step : kOperationSteps) {
    if (step.codename == codename) return std::string(step.text);
  }
  return codename;
}

// Binary multiples, named as such.
std::string ByteText(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

class ProgressLine final : public ProgressDisplay {
 public:
  ProgressLine(const TEventer& eventer, ProgressLineOutput output) : eventer_(eventer), output_(std::move(output)) {}
  ~ProgressLine() override { Close(); }

  void ShowSection(const std::string& codename) override {
    step_ = StepText(eventer_, codename);
    newStep_ = true;
    Show({}, 0, 0, false);
  }

  void ShowProgress(int32_t, int32_t) override {}

  void ShowState(std::string_view item, uint64_t done, uint64_t total, bool bytes) override {
    Show(item, done, total, bytes);
  }

  void Close() override {
    if (shown_ && output_.clear) output_.clear();
    shown_ = false;
  }

 private:
  void Show(std::string_view item, uint64_t done, uint64_t total, bool bytes) {
    if (step_.empty()) return;
    const double now = output_.clock();
    // A new step and the end of a step always show: the label says what is
    // being done, and a step ends at 100%.
    const bool finished = total > 0 && done >= total;
    if (shown_ && !finished && !newStep_ && now - lastShown_ < kMinimumInterval) return;
    lastShown_ = now;
    shown_ = true;
    newStep_ = false;
    // The terminal may have been made narrower since the last line; control
    // characters in a name take four columns once made visible.
    const size_t columns = output_.width ? output_.width() : output_.columns;
    output_.show(ProgressLineText(step_, ConsoleSafeText(item, false), done, total, bytes, columns));
  }

  const TEventer& eventer_;
  ProgressLineOutput output_;
  std::string step_;
  bool newStep_ = false;
  bool shown_ = false;
  double lastShown_ = 0;
};

}  // namespace

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The text without a UTF-8 sequence cut off at its end: a cut sequence
// would reach the terminal as stray bytes, each shown as a control.
void DropCutSequence(std::string& text) {
  size_t start = text.size();
  while (start > 0 && IsContinuation(text[start - 1])) --start;
  if (start == 0) return;
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (lead >= 0xC0 && text.size() - (start - 1) < length) text.resize(start - 1);
}

}  // namespace

std::string ProgressLineText(std::string_view step, std::string_view item, uint64_t done, uint64_t total, bool bytes,
                             size_t columns) {
  std::string count;
  const size_t width = columns > 1 ? columns - 1 : 0;
  if (total > 0) {
    const uint64_t percent = done >= total ? 100 : static_cast<uint64_t>(static_cast<double>(done) * 100 / total);
    const std::string share = std::to_string(percent) + "%";
    count = bytes ? ByteText(done) + " of " + ByteText(total) : std::to_string(done) + " of " + std::to_string(total);
    count += "  " + share;
    // On a narrow terminal the percentage outlives the counts.
    if (step.size() + 2 + count.size() > width) count = share;
  }
  std::string text(step);
  const size_t fixed = text.size() + (count.empty() ? 0 : 2 + count.size());
  if (!item.empty() && fixed + 2 < width) {
    const size_t room = width - fixed - 2;
    text += "  ";
    if (item.size() <= room) {
      text += item;
    } else if (room > kCut.size()) {
      text += kCut;
      std::string_view tail = item.substr(item.size() - (room - kCut.size()));
      while (!tail.empty() && IsContinuation(tail.front())) tail.remove_prefix(1);
      text += tail;
    }
  }
  if (!count.empty()) text += "  " + count;
  if (text.size() > width) {
    text.resize(width);
    DropCutSequence(text);
  }
  return text;
}

std::unique_ptr<ProgressDisplay> MakeProgressLine(const TEventer& eventer, ProgressLineOutput output) {
  return std::make_unique<ProgressLine>(eventer, std::move(output));
}

std::unique_ptr<ProgressDisplay> MakeConsoleProgressLine(const TEventer& eventer) {
  if (!ConsoleIsTerminal()) return nullptr;
  ProgressLineOutput output;
  output.show = [](std::string_view text) { ConsoleProgressLine(text); };
  output.clear = [] { ConsoleClearProgressLine(); };
  output.clock = [] { return MonotonicSeconds(); };
  output.width = [] { return ConsoleColumns(); };
  return MakeProgressLine(eventer, std::move(output));
}

}  // namespace kovra
