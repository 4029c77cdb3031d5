#pragma once
// The 64-bit name hash of next-generation .bh records.
#include <cstdint>
#include <string_view>

namespace kovra {

// h := 5381; for each byte c: h := h * 33 + c (mod 2^64). The name is hashed
// exactly as stored in the archive: no case folding, no decoding.
inline uint64_t BhNameHash(std::string_view name) {
  uint64_t h = 5381;
  for (unsigned char c : name) h = h * 33 + c;
  return h;
}

}  // namespace kovra
