/*
 * Builds exact reads, reads to the end, copies and zero fills on the virtual Read and Write, so
 * each stream kind supplies only those primitives.
 */
#include "platform/stream.h"

#include <algorithm>
#include <string>

#include "platform/error.h"

namespace kovra {

namespace {
constexpr size_t kCopyBlock = size_t{1} << 20;
}

void Stream::ReadExact(void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    // Read may return fewer bytes than asked, so it is called until all n arrive; a 0 means the
    // data ended.
    size_t got = Read(out + done, n - done);
    if (got == 0) {
      throw Error("unexpected end of data: wanted " + std::to_string(n) + " bytes, got " +
                  std::to_string(done));
    }
    done += got;
  }
}

std::vector<uint8_t> Stream::ReadToEnd() {
  uint64_t size = Size();
  uint64_t pos = Position();
  // A position past the end, which Seek allows, gives an empty result; size 100 at position 40
  // gives 60 bytes.
  std::vector<uint8_t> bytes(size > pos ? static_cast<size_t>(size - pos) : 0);
  ReadExact(bytes.data(), bytes.size());
  return bytes;
}

void Stream::CopyFrom(Stream& source, uint64_t count) {
  // The buffer is at most 1 MiB and never larger than count: 2.5 MiB goes in chunks of 1, 1 and
  // 0.5 MiB.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)));
  while (count > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, block.size()));
    source.ReadExact(block.data(), chunk);
    Write(block.data(), chunk);
    count -= chunk;
  }
}

void Stream::WriteZeros(uint64_t count) {
  std::vector<uint8_t> zeros(static_cast<size_t>(std::min<uint64_t>(count, kCopyBlock)), 0);
  while (count > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(count, zeros.size()));
    Write(zeros.data(), chunk);
    count -= chunk;
  }
}

}  // namespace kovra
