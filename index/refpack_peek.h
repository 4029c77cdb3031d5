#pragma once
// A look at the first bytes of an archive entry to learn whether it is stored
// RefPack-packed and how large it unpacks.
#include <cstdint>
#include <optional>

#include "platform/stream.h"

namespace kovra {

// The unpacked size from the RefPack header (10 FB and a 24-bit big-endian
// size) at `offset` of `stream`, for data of `size` stored bytes. Nothing
// (not packed) when the data does not begin with 10 FB or when fewer than the
// five header bytes lie within both the data and the stream. Never reads
// past either; the stream's position is changed. Raises only read errors.
std::optional<uint32_t> PeekRefPackSize(Stream& stream, uint64_t offset, uint32_t size);

}  // namespace kovra
