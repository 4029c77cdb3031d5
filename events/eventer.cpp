/*
 * Routes events to the log handler and progress to the window and terminal line; byte progress
 * moves the window's bar within the step set by the last Progress call.
 */
#include "events/eventer.h"

#include <algorithm>

namespace kovra {

namespace {

// The window's bar takes 32-bit positions: byte counts are handed to it as
// a share of this.
constexpr int32_t kWindowScale = 10000;

}  // namespace

void TEventer::Event(const void* sender, TMessageKind kind, const std::string& text) {
  if (kind == mkSection) {
    // A new section clears the step, so byte progress spans the whole section until Progress is
    // called again.
    stepDone_ = stepTotal_ = 0;
    if (line_) line_->ShowSection(text);
    // While the window is bound, a section goes to it instead of the log; the terminal line has
    // already been told.
    if (Enabled && display_) {
      display_->ShowSection(text);
      return;
    }
  }
  if (OnEvent) OnEvent(sender, kind, text);
}

void TEventer::Progress(int32_t current, int32_t total, std::string_view item) {
  stepDone_ = current;
  stepTotal_ = total;
  if (Enabled && display_) display_->ShowProgress(current, total);
  if (line_) {
    // Negative counts become zero before they are widened to unsigned.
    line_->ShowState(item, static_cast<uint64_t>(std::max(current, 0)), static_cast<uint64_t>(std::max(total, 0)),
                     false);
  }
}

void TEventer::ProgressBytes(std::string_view item, uint64_t done, uint64_t total) {
  if (Enabled && display_) {
    double share = total > 0 ? static_cast<double>(std::min(done, total)) / static_cast<double>(total) : 0.0;
    // Example: step 2 of 4 with half the bytes done gives (2 + 0.5) / 4 = 0.625, which is sent as
    // 6250 of 10000.
    if (stepTotal_ > 0) share = std::clamp((stepDone_ + share) / stepTotal_, 0.0, 1.0);
    display_->ShowProgress(static_cast<int32_t>(share * kWindowScale + 0.5), kWindowScale);
  }
  if (line_) line_->ShowState(item, done, total, true);
}

void TEventer::Version(int32_t major, int32_t minor, int32_t build, const std::string& status) {
  if (Enabled && display_) display_->ShowVersion(major, minor, build, status);
}

void TEventer::BindDisplay(std::unique_ptr<ProgressDisplay> display) {
  if (display_) display_->Close();
  display_ = std::move(display);
  // Binding a null display turns Enabled off.
  Enabled = display_ != nullptr;
}

void TEventer::BindLine(std::unique_ptr<ProgressDisplay> line) {
  if (line_) line_->Close();
  line_ = std::move(line);
}

void TEventer::Shutdown() {
  if (display_) {
    display_->Close();
    display_.reset();
  }
  if (line_) {
    line_->Close();
    line_.reset();
  }
  Enabled = false;
}

}  // namespace kovra
