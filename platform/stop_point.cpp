/*
 * Counts the steps that StopPoint and IoPoint report and, as the environment directs, ends the
 * process or raises Error at a chosen count. The settings are read into one Hooks object the first
 * time either function runs. Its counters are atomic, and its destructor writes the count file.
 */
#include "platform/stop_point.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/interruption.h"

namespace kovra {
namespace {

constexpr int kStoppedExitCode = 86;
constexpr std::array<std::string_view, 5> kIoStepNames = {"open", "read", "list", "lock", "rename"};

// Missing text, or text that stoull cannot read, counts as 0. Because counts start at 1, a 0 turns
// that hook off.
uint64_t CountFromText(const char* text) {
  if (!text || !*text) return 0;
  try {
    return std::stoull(text);
  } catch (...) {
    return 0;
  }
}

uint64_t CountFromEnvironment(const char* name) { return CountFromText(std::getenv(name)); }

// The hooks' settings and counters, read from the environment once.
struct Hooks {
  uint64_t stopAfter = CountFromEnvironment("KOVRA_STOP_AFTER_WRITES");
  uint64_t failAtWrite = CountFromEnvironment("KOVRA_FAIL_AT_WRITE");
  size_t failKind = kIoStepNames.size();  // none
  uint64_t failAtIo = 0;
  std::string countFile;
  bool active = false;
  std::atomic<uint64_t> writes{0};
  std::array<std::atomic<uint64_t>, kIoStepNames.size()> steps{};

  Hooks() {
    if (const char* failAt = std::getenv("KOVRA_FAIL_AT_IO")) {
      const std::string_view text = failAt;
      const size_t colon = text.find(':');
      // "lock:3" matches index 3 and sets failAtIo to 3. Text without a colon skips the loop and
      // leaves failKind at none.
      for (size_t k = 0; colon != std::string_view::npos && k < kIoStepNames.size(); ++k) {
        if (text.substr(0, colon) == kIoStepNames[k]) failKind = k;
      }
      if (failKind < kIoStepNames.size()) failAtIo = CountFromText(failAt + colon + 1);
    }
    if (const char* file = std::getenv("KOVRA_COUNT_IO")) countFile = file;
    // With no hook set, both entry points return before touching any counter.
    active = stopAfter != 0 || failAtWrite != 0 || failAtIo != 0 || !countFile.empty();
  }
  ~Hooks() {
    // Runs during static destruction at a normal exit; the std::_Exit in StopPoint skips it.
    if (countFile.empty()) return;
    std::ofstream out(countFile, std::ios::trunc);
    out << "write " << writes.load() << "\n";
    for (size_t k = 0; k < kIoStepNames.size(); ++k) out << kIoStepNames[k] << " " << steps[k].load() << "\n";
  }
};

Hooks& TheHooks() {
  static Hooks hooks;
  return hooks;
}

}  // namespace

void StopPoint() {
  // Interruption is checked even when no hook is set.
  ThrowIfInterrupted();
  Hooks& hooks = TheHooks();
  if (!hooks.active) return;
  // fetch_add returns the count from before this call, so the first call sees 1 and each n is
  // reached exactly once.
  const uint64_t step = hooks.writes.fetch_add(1) + 1;
  if (step == hooks.stopAfter) std::_Exit(kStoppedExitCode);
  if (step == hooks.failAtWrite) throw Error("Step " + std::to_string(step) + " failed: No space left on device");
}

void IoPoint(IoStep step, const std::string& what) {
  Hooks& hooks = TheHooks();
  if (!hooks.active) return;
  const size_t kind = static_cast<size_t>(step);
  const uint64_t count = hooks.steps[kind].fetch_add(1) + 1;
  if (kind == hooks.failKind && count == hooks.failAtIo) throw Error(what + ": Input/output error");
}

}  // namespace kovra
