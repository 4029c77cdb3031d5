#pragma once
// The progress line of a terminal: the step (the configured section's text,
// else the text of a single operation's step, else its code name), what it is on, bytes or units done of the total and
// the percentage, rewritten in place. It is rewritten at most ten times a
// second, whatever the number of reports, so a report costs a clock reading
// in between; the report that ends a step (done == total) always shows. It
// never reaches the log. Byte counts are in binary units (KiB, MiB, GiB).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "events/eventer.h"

namespace kovra {

// Where the line goes. `show` replaces the line shown before, `clear` wipes
// it; `clock` gives seconds on a monotonic clock; `columns` is the width
// the line must stay below, or `width`, when set, gives it afresh for every
// line (a terminal may be resized while the program runs).
struct ProgressLineOutput {
  std::function<void(std::string_view)> show;
  std::function<void()> clear;
  std::function<double()> clock;
  size_t columns = 80;
  std::function<size_t()> width;
};

// The line for `eventer` (which must outlive it), shown through `output`.
std::unique_ptr<ProgressDisplay> MakeProgressLine(const TEventer& eventer, ProgressLineOutput output);
// The line on this process's terminal (platform/console.h), or null when
// standard output is not one.
std::unique_ptr<ProgressDisplay> MakeConsoleProgressLine(const TEventer& eventer);

// The text of one line, at most `columns` - 1 bytes: the item is cut from
// the left ("...") to fit, then the whole text from the right, never inside
// a UTF-8 sequence.
std::string ProgressLineText(std::string_view step, std::string_view item, uint64_t done, uint64_t total, bool bytes,
                             size_t columns);

}  // namespace kovra
