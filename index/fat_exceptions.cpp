#include "index/fat_exceptions.h"

#include "platform/file_mask.h"

namespace kovra {

namespace {
constexpr uint8_t kCompressionNoChange = 3;
}

void ApplyFatExceptions(const TFatExceptionTable& exceptions, const std::string& name, TFatEntry& entry,
                        uint32_t storedSize) {
  for (const TFatException& exception : exceptions) {
    if (!MatchesMask(name, exception.match)) continue;
    // Only the first match applies, so a narrow rule placed first shields
    // its names from a broader one below it.
    if (exception.size != 0) entry.size = static_cast<uint32_t>(exception.size);
    if (exception.compression != kCompressionNoChange) entry.compressed = exception.compression;
    if (exception.actualsize) entry.size = storedSize;
    return;
  }
}

}  // namespace kovra
