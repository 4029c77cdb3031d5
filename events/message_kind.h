#pragma once
#include <cstdint>

namespace kovra {

// The kind of every event. The numbers are fixed: the log formats and counts
// by them. Values above mkSection are representable but carry no meaning.
enum TMessageKind : uint8_t {
  mkHeading = 0,
  mkDetail = 1,
  mkNote = 2,
  mkTrace = 3,
  mkWarning = 4,
  mkFatal = 5,
  mkBreak = 6,
  mkConsoleOn = 7,
  mkConsoleOff = 8,
  mkSection = 9,
};

}  // namespace kovra
