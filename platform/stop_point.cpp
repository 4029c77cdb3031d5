#include "platform/stop_point.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/interruption.h"

namespace kovra {
namespace {

constexpr int kStoppedExitCode = 86;

uint64_t CountFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (!text || !*text) return 0;
  try {
    return std::stoull(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

void StopPoint() {
  ThrowIfInterrupted();
  static const uint64_t stopAfter = CountFromEnvironment("KOVRA_STOP_AFTER_WRITES");
  static const uint64_t failAt = CountFromEnvironment("KOVRA_FAIL_AT_WRITE");
  static std::atomic<uint64_t> passed{0};
  if (stopAfter == 0 && failAt == 0) return;
  const uint64_t step = passed.fetch_add(1) + 1;
  if (step == stopAfter) std::_Exit(kStoppedExitCode);
  if (step == failAt) throw Error("Step " + std::to_string(step) + " failed: No space left on device");
}

}  // namespace kovra
