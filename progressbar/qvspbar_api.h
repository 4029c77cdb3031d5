#pragma once
// The progress window library's exports as the program binds them by name.
// Integers are signed 32-bit; texts are zero-terminated 8-bit strings owned by
// the caller and read during the call only. Only types and names live here:
// the program must never declare the functions themselves, since one of them
// is called "close".
#include <cstdint>

namespace qvspbar {

inline constexpr const char* kLibraryStem = "qvspbar";

// Shows "Kovra v.<major>.<minor>.<build>" and a closing text; the status text
// is accepted and not shown.
using SetVersionFunction = void (*)(int32_t major, int32_t minor, int32_t build, const char* status);
// Completes the current section and starts one `part` bar units wide showing
// `text`; `reserved` is kept and not used.
using SetSectionFunction = void (*)(const char* text, int32_t part, int32_t reserved);
// Moves the bar to current / total of the section and handles the window's
// pending events. A total of 0 or less puts the bar at the section's start.
using SetProgressFunction = void (*)(int32_t current, int32_t total);
// Sets the window's title (the borderless window does not draw it).
using SetTitleFunction = void (*)(const char* text);
// Closes and frees the window. A later call of another export opens a new one.
using CloseFunction = void (*)();
// 1 when the library can show its window, 0 when it cannot (no display, or a
// display that cannot be opened); then every other export does nothing.
using CanShowWindowFunction = int32_t (*)();

inline constexpr const char* kSetVersionName = "setVersion";
inline constexpr const char* kSetSectionName = "setSection";
inline constexpr const char* kSetProgressName = "setProgress";
inline constexpr const char* kSetTitleName = "setTitle";
inline constexpr const char* kCloseName = "close";
inline constexpr const char* kCanShowWindowName = "canShowWindow";

}  // namespace qvspbar
