#include "platform/stop_point.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace kovra {
namespace {

constexpr int kStoppedExitCode = 86;

uint64_t StopAfter() {
  const char* text = std::getenv("KOVRA_STOP_AFTER_WRITES");
  if (!text || !*text) return 0;
  try {
    return std::stoull(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

void StopPoint() {
  static const uint64_t stopAfter = StopAfter();
  static std::atomic<uint64_t> passed{0};
  if (stopAfter == 0) return;
  if (passed.fetch_add(1) + 1 == stopAfter) std::_Exit(kStoppedExitCode);
}

}  // namespace kovra
