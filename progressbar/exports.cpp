// The library's C interface. This file includes no system header: one export
// is called "close", which must not meet the C library's declaration.
#include <cstdint>
#include <type_traits>

#include "progressbar/display_text.h"
#include "progressbar/library_state.h"
#include "progressbar/qvspbar_api.h"

#define QVSPBAR_EXPORT __attribute__((visibility("default")))

extern "C" {

QVSPBAR_EXPORT void setVersion(int32_t major, int32_t minor, int32_t build, const char* /*status*/) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetVersion(major, minor, build);
}

// The third value has no use; it is part of the interface all the same.
QVSPBAR_EXPORT void setSection(const char* text, int32_t part, int32_t /*reserved*/) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetSection(qvspbar::DisplayText(text), part);
}

QVSPBAR_EXPORT void setProgress(int32_t current, int32_t total) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetProgress(current, total);
}

QVSPBAR_EXPORT void setTitle(const char* text) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetTitle(qvspbar::DisplayText(text));
}

QVSPBAR_EXPORT void close() { qvspbar::CloseWindow(); }

QVSPBAR_EXPORT int32_t canShowWindow() { return qvspbar::ToolkitReady() ? 1 : 0; }

}  // extern "C"

static_assert(std::is_same_v<decltype(&setVersion), qvspbar::SetVersionFunction>);
static_assert(std::is_same_v<decltype(&setSection), qvspbar::SetSectionFunction>);
static_assert(std::is_same_v<decltype(&setProgress), qvspbar::SetProgressFunction>);
static_assert(std::is_same_v<decltype(&setTitle), qvspbar::SetTitleFunction>);
static_assert(std::is_same_v<decltype(&close), qvspbar::CloseFunction>);
static_assert(std::is_same_v<decltype(&canShowWindow), qvspbar::CanShowWindowFunction>);
