#include "events/eventer.h"

namespace kovra {

void TEventer::Event(const void* sender, TMessageKind kind, const std::string& text) {
  if (kind == mkSection && Enabled && display_) {
    display_->ShowSection(text);
    return;
  }
  if (OnEvent) OnEvent(sender, kind, text);
}

void TEventer::Progress(int32_t current, int32_t total) {
  if (Enabled && display_) display_->ShowProgress(current, total);
}

void TEventer::Version(int32_t major, int32_t minor, int32_t build, const std::string& status) {
  if (Enabled && display_) display_->ShowVersion(major, minor, build, status);
}

void TEventer::BindDisplay(std::unique_ptr<ProgressDisplay> display) {
  if (display_) display_->Close();
  display_ = std::move(display);
  Enabled = display_ != nullptr;
}

void TEventer::Shutdown() {
  if (display_) {
    display_->Close();
    display_.reset();
  }
  Enabled = false;
}

}  // namespace kovra
