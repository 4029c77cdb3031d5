// The library's C interface. The functions carry names of their own and the
// module definition file exports them under the interface's names: an
// exported symbol called "close" would also stand in for the C run-time's
// close() inside this library.
#include <cstdint>
#include <type_traits>

#include "progressbar/qvspbar_api.h"
#include "progressbar/win32/library_state.h"
#include "progressbar/win32/system_text.h"

extern "C" {

void QvspbarSetVersion(int32_t major, int32_t minor, int32_t build, const char* /*status*/) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetVersion(major, minor, build);
}

// The third value has no use; it is part of the interface all the same.
void QvspbarSetSection(const char* text, int32_t part, int32_t /*reserved*/) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetSection(qvspbar::SystemText(text), part);
}

void QvspbarSetProgress(int32_t current, int32_t total) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetProgress(current, total);
}

void QvspbarSetTitle(const char* text) {
  if (qvspbar::ProgressWindow* window = qvspbar::Window()) window->SetTitle(qvspbar::SystemText(text));
}

void QvspbarClose() { qvspbar::CloseWindow(); }

int32_t QvspbarCanShowWindow() { return qvspbar::CanShowWindow() ? 1 : 0; }

}  // extern "C"

static_assert(std::is_same_v<decltype(&QvspbarSetVersion), qvspbar::SetVersionFunction>);
static_assert(std::is_same_v<decltype(&QvspbarSetSection), qvspbar::SetSectionFunction>);
static_assert(std::is_same_v<decltype(&QvspbarSetProgress), qvspbar::SetProgressFunction>);
static_assert(std::is_same_v<decltype(&QvspbarSetTitle), qvspbar::SetTitleFunction>);
static_assert(std::is_same_v<decltype(&QvspbarClose), qvspbar::CloseFunction>);
static_assert(std::is_same_v<decltype(&QvspbarCanShowWindow), qvspbar::CanShowWindowFunction>);
