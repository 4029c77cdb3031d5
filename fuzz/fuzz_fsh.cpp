// FSH hash blocks on arbitrary bytes: Load either raises kovra::Error or
// parses; storing a hash afterwards never moves the stream, never changes
// its size and never writes outside the hash blocks Load found.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/fsh_file.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovra::MemoryStream stream(std::vector<uint8_t>(data, data + size));
  kovra::TFshFile fsh;
  try {
    fsh.Load(stream);
  } catch (const kovra::Error&) {
  }
  if (stream.Position() != 0) std::abort();
  const std::vector<uint8_t> before = stream.Bytes();
  try {
    fsh.StoreHash("0x12345678", stream);
  } catch (const kovra::Error&) {
    if (stream.Bytes() != before) std::abort();
  }
  if (stream.Position() != 0 || stream.Size() != size) std::abort();
  // Bytes may change only from a hash block's length field on.
  for (size_t k = 0; k < size; ++k) {
    if (stream.Bytes()[k] == before[k]) continue;
    bool inBlock = false;
    for (uint64_t block : fsh.HashBlocks) inBlock = inBlock || k >= block;
    if (!inBlock) std::abort();
  }
  return 0;
}
