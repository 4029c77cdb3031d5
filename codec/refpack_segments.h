#pragma once
// The parallel RefPack encoding with a chosen segment length (RefPackEncode
// with threads chooses it there), so that tests can also cut small inputs
// into many segments: whatever the cut, the bytes equal RefPackEncode's.
#include <cstdint>
#include <span>
#include <vector>

#include "codec/refpack.h"

namespace kovra {

// One thread per segment of `segmentLength` bytes (the last may be shorter;
// 0 counts as 1); one segment is encoded on the calling thread. `progress`,
// when not null, is called on the calling thread. Raises Error for input of
// 2^24 bytes or more.
std::vector<uint8_t> RefPackEncodeInSegments(std::span<const uint8_t> data, uint32_t segmentLength,
                                             const RefPackProgress* progress = nullptr);

}  // namespace kovra
