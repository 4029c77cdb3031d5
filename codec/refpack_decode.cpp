// RefPack decoding. The output buffer is exactly the declared size; every
// command is checked against the input left, the output left and the output
// already produced before a byte is copied.
#include <algorithm>
#include <cstring>
#include <string>

#include "codec/refpack.h"
#include "platform/byte_order.h"
#include "platform/error.h"

namespace kovra {

namespace {

[[noreturn]] void Corrupt(const std::string& what, size_t in, size_t out) {
  throw Error("Corrupt RefPack stream: " + what + " (command at packed offset " + std::to_string(in) +
              ", unpacked offset " + std::to_string(out) + ")");
}

// Copies a match that may overlap its source: a distance shorter than the
// length repeats the most recent bytes, as a byte-by-byte copy would.
inline void CopyMatch(uint8_t* dst, size_t distance, size_t length, size_t roomAfter) {
  const uint8_t* src = dst - distance;
  if (distance >= length) {
    std::memcpy(dst, src, length);
  } else if (distance >= 8 && roomAfter >= 8) {
    // Each 8-byte step reads only bytes written before it; the last step may
    // write up to 7 bytes past the match, which later commands overwrite.
    for (size_t k = 0; k < length; k += 8) std::memcpy(dst + k, src + k, 8);
  } else if (distance == 1) {
    std::memset(dst, src[0], length);
  } else {
    for (size_t k = 0; k < length; ++k) dst[k] = src[k];
  }
}

}  // namespace

bool IsRefPackData(std::span<const uint8_t> data) {
  return data.size() >= 2 && data[0] == 0x10 && data[1] == 0xFB;
}

uint32_t RefPackUnpackedSize(std::span<const uint8_t> data) {
  if (data.size() < kRefPackHeaderSize) {
    throw Error("Corrupt RefPack stream: " + std::to_string(data.size()) + " bytes are too few for a header");
  }
  if (!IsRefPackData(data)) throw Error("Not a RefPack stream: the signature 10 FB is missing");
  return LoadBE24(data.data() + 2);
}

uint64_t RefPackMaxPackedSize(uint64_t unpackedSize) {
  // The least thrifty command is a literal run: 1 byte per 4 literals. The
  // end command adds one byte.
  return kRefPackHeaderSize + unpackedSize + (unpackedSize + 3) / 4 + 1;
}

namespace {

// Copies bytes in 16-byte steps; may write up to 15 bytes past `n`.
inline void WideCopy(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t k = 0; k < n; k += 16) std::memcpy(dst + k, src + k, 16);
}

// Room the fast loop keeps before the ends: the longest command (4 bytes and
// 112 literals, or a match of 1028) plus a 16-byte step of overcopy.
constexpr size_t kInputMargin = 4 + 112 + 16;
constexpr size_t kOutputMargin = 112 + 1028 + 16;
constexpr size_t kMaxGain = 1028 / 4;

}  // namespace

std::vector<uint8_t> RefPackDecode(std::span<const uint8_t> packed) {
  const size_t size = RefPackUnpackedSize(packed);
  // No command yields more than 257 bytes per packed byte (1028 from four),
  // so a declared size beyond that is refused before it is allocated.
  if (size > kMaxGain * (packed.size() - kRefPackHeaderSize)) {
    throw Error("Corrupt RefPack stream: " + std::to_string(packed.size()) + " bytes cannot unpack to the declared " +
                std::to_string(size));
  }
  std::vector<uint8_t> output(size);
  const uint8_t* src = packed.data();
  const size_t srcLen = packed.size();
  uint8_t* dst = output.data();
  size_t in = kRefPackHeaderSize;
  size_t out = 0;

  // Far from both ends no command can run past them, so only the distance is
  // checked and copies may overshoot; later commands overwrite the excess.
  if (srcLen > kInputMargin && size > kOutputMargin) {
    const size_t inEnd = srcLen - kInputMargin;
    const size_t outEnd = size - kOutputMargin;
    while (in < inEnd && out < outEnd) {
      const size_t command = in;
      const uint32_t c = src[in];
      size_t literals, length, distance;
      if (c < 0x80) {
        literals = c & 3;
        length = ((c >> 2) & 7) + 3;
        distance = ((c & 0x60) << 3) + src[in + 1] + 1;
        in += 2;
      } else if (c < 0xC0) {
        literals = src[in + 1] >> 6;
        length = (c & 0x3F) + 4;
        distance = ((src[in + 1] & 0x3Fu) << 8) + src[in + 2] + 1;
        in += 3;
      } else if (c < 0xE0) {
        literals = c & 3;
        length = ((c & 0x0Cu) << 6) + src[in + 3] + 5;
        distance = ((c & 0x10u) << 12) + (size_t{src[in + 1]} << 8) + src[in + 2] + 1;
        in += 4;
      } else if (c < 0xFC) {
        literals = ((c & 0x1F) << 2) + 4;
        WideCopy(dst + out, src + in + 1, literals);
        in += 1 + literals;
        out += literals;
        continue;
      } else {
        break;  // the end command: handled below
      }
      std::memcpy(dst + out, src + in, 4);  // 0 to 3 literals
      in += literals;
      out += literals;
      if (distance > out) {
        Corrupt("match reaches " + std::to_string(distance) + " bytes back, before the start", command,
                out - literals);
      }
      uint8_t* d = dst + out;
      if (distance >= 16) {
        WideCopy(d, d - distance, length);
      } else if (distance == 1) {
        std::memset(d, d[-1], length);
      } else {
        // A short pattern: the first whole periods reaching 16 bytes byte by
        // byte, then 16-byte steps from that many periods back.
        const size_t period = distance * ((16 + distance - 1) / distance);
        const size_t head = std::min(length, period);
        const uint8_t* from = d - distance;
        for (size_t k = 0; k < head; ++k) d[k] = from[k];
        for (size_t k = head; k < length; k += 16) std::memcpy(d + k, d + (k - period), 16);
      }
      out += length;
    }
  }

  // Near the ends every command is checked in full before it is copied.
  // Once the declared size is produced the stream is complete; whatever
  // follows (its end command or unrelated bytes) is not read.
  while (out < size) {
    if (in >= srcLen) break;
    const uint32_t c = src[in];
    size_t commandBytes, literals, length = 0, distance = 0;
    if (c < 0x80) {
      commandBytes = 2;
      if (srcLen - in < commandBytes) Corrupt("truncated command", in, out);
      literals = c & 3;
      length = ((c >> 2) & 7) + 3;
      distance = ((c & 0x60) << 3) + src[in + 1] + 1;
    } else if (c < 0xC0) {
      commandBytes = 3;
      if (srcLen - in < commandBytes) Corrupt("truncated command", in, out);
      literals = src[in + 1] >> 6;
      length = (c & 0x3F) + 4;
      distance = ((src[in + 1] & 0x3Fu) << 8) + src[in + 2] + 1;
    } else if (c < 0xE0) {
      commandBytes = 4;
      if (srcLen - in < commandBytes) Corrupt("truncated command", in, out);
      literals = c & 3;
      length = ((c & 0x0Cu) << 6) + src[in + 3] + 5;
      distance = ((c & 0x10u) << 12) + (size_t{src[in + 1]} << 8) + src[in + 2] + 1;
    } else if (c < 0xFC) {
      commandBytes = 1;
      literals = ((c & 0x1F) << 2) + 4;
    } else {
      commandBytes = 1;
      literals = c & 3;
    }
    if (srcLen - in - commandBytes < literals) Corrupt("literals run past the end of the data", in, out);
    if (size - out < literals + length) {
      Corrupt("produces more than the declared " + std::to_string(size) + " bytes", in, out);
    }
    std::memcpy(dst + out, src + in + commandBytes, literals);
    out += literals;
    if (length != 0) {
      if (distance > out) {
        Corrupt("match reaches " + std::to_string(distance) + " bytes back, before the start", in, out);
      }
      CopyMatch(dst + out, distance, length, size - out - length);
      out += length;
    }
    in += commandBytes + literals;
    if (c >= 0xFC) break;
  }
  if (out != size) {
    Corrupt("ends after " + std::to_string(out) + " of the declared " + std::to_string(size) + " bytes", in, out);
  }
  return output;
}

}  // namespace kovra
