/*
 * Tests whether stored archive data starts with a RefPack header, and reads its unpacked size from
 * that header.
 */
#include "index/refpack_peek.h"

#include <array>

#include "platform/byte_order.h"

namespace kovra {

namespace {
constexpr size_t kRefPackHeader = 5;
}

std::optional<uint32_t> PeekRefPackSize(Stream& stream, uint64_t offset, uint32_t size) {
  const uint64_t streamSize = stream.Size();
  // Both the stored data and the stream must hold all five header bytes before anything is read.
  if (size < kRefPackHeader || offset >= streamSize || streamSize - offset < kRefPackHeader) {
    return std::nullopt;
  }
  std::array<uint8_t, kRefPackHeader> header{};
  stream.Seek(offset);
  stream.ReadExact(header);
  if (header[0] != 0x10 || header[1] != 0xFB) return std::nullopt;
  return LoadBE24(header.data() + 2);
}

}  // namespace kovra
