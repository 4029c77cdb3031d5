// RefPack on arbitrary bytes. The first byte chooses the check:
//  - even: the rest, behind a 10 FB signature, is decoded; the decoder either
//    raises kovra::Error or gives exactly the declared size, also when read
//    from inside a stream;
//  - odd: the rest is encoded; the packed bytes equal those of the plain
//    reference search (for inputs small enough to search plainly) and those
//    of the encoding in 1 to 8 segments (the count from the first byte), and
//    decode back to the rest.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codec/refpack.h"
#include "codec/refpack_segments.h"
#include "platform/error.h"
#include "platform/memory_stream.h"
#include "tests/codec/refpack_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if ((data[0] & 1) == 0) {
    std::vector<uint8_t> packed = {0x10, 0xFB};
    packed.insert(packed.end(), rest.begin(), rest.end());
    try {
      std::vector<uint8_t> plain = kovra::RefPackDecode(packed);
      if (plain.size() != kovra::RefPackUnpackedSize(packed)) std::abort();
    } catch (const kovra::Error&) {
    }
    kovra::MemoryStream source(packed), target;
    source.Seek(0);
    try {
      kovra::DecompressStreamTo(source, target);
    } catch (const kovra::Error&) {
      if (target.Size() != 0) std::abort();
    }
    if (source.Position() != 0) std::abort();
    return 0;
  }
  const std::vector<uint8_t> packed = kovra::RefPackEncode(rest);
  if (rest.size() <= 65536 && packed != kovra::test::ReferenceRefPackEncode(rest)) std::abort();
  const size_t segments = 1 + (data[0] >> 1) % 8;
  const auto segmentLength = static_cast<uint32_t>((rest.size() + segments - 1) / segments);
  if (kovra::RefPackEncodeInSegments(rest, segmentLength) != packed) std::abort();
  const std::vector<uint8_t> back = kovra::RefPackDecode(packed);
  if (back.size() != rest.size() || !std::equal(back.begin(), back.end(), rest.begin())) std::abort();
  return 0;
}
