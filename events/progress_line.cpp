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

std::string ByteText(uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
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
    if (shown_ && now - lastShown_ < kMinimumInterval) return;
    lastShown_ = now;
    shown_ = true;
    output_.show(ProgressLineText(step_, item, done, total, bytes, output_.columns));
  }

  const TEventer& eventer_;
  ProgressLineOutput output_;
  std::string step_;
  bool shown_ = false;
  double lastShown_ = 0;
};

}  // namespace

std::string ProgressLineText(std::string_view step, std::string_view item, uint64_t done, uint64_t total, bool bytes,
                             size_t columns) {
  std::string count;
  if (total > 0) {
    count = bytes ? ByteText(done) + " of " + ByteText(total) : std::to_string(done) + " of " + std::to_string(total);
    const uint64_t percent = done >= total ? 100 : static_cast<uint64_t>(static_cast<double>(done) * 100 / total);
    count += "  " + std::to_string(percent) + "%";
  }
  const size_t width = columns > 1 ? columns - 1 : 0;
  std::string text(step);
  const size_t fixed = text.size() + (count.empty() ? 0 : 2 + count.size());
  if (!item.empty() && fixed + 2 < width) {
    const size_t room = width - fixed - 2;
    text += "  ";
    if (item.size() <= room) {
      text += item;
    } else if (room > kCut.size()) {
      text += kCut;
      text += item.substr(item.size() - (room - kCut.size()));
    }
  }
  if (!count.empty()) text += "  " + count;
  if (text.size() > width) text.resize(width);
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
  output.columns = ConsoleColumns();
  return MakeProgressLine(eventer, std::move(output));
}

}  // namespace kovra
