// Chunkzip on arbitrary bytes behind the "chunkzip" magic: unpacking either
// raises kovra::Error, leaving the target untouched, or succeeds.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/chunkzip.h"
#include "platform/error.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file = {'c', 'h', 'u', 'n', 'k', 'z', 'i', 'p'};
  file.insert(file.end(), data, data + size);
  kovra::MemoryStream source(std::move(file)), target;
  try {
    if (!kovra::ChunkzipDecodeTo(source, target)) std::abort();
  } catch (const kovra::Error&) {
    if (target.Size() != 0) std::abort();
  }
  return 0;
}
