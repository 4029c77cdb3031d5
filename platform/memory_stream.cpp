/*
 * Reads, writes and resizes a byte vector at a position that Seek may set anywhere, even past the
 * end.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"

namespace kovra {

size_t MemoryStream::Read(void* buffer, size_t n) {
  // A position at or past the end reads 0 bytes rather than failing.
  if (position_ >= bytes_.size()) return 0;
  size_t count = std::min<uint64_t>(n, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemoryStream::Write(const void* buffer, size_t n) {
  if (n == 0) return;
  uint64_t end = position_ + n;
  if (end > bytes_.max_size()) throw Error("memory stream too large");
  // Writing past the end grows the vector, and resize fills any gap left by a Seek beyond Size
  // with zero bytes.
  if (end > bytes_.size()) bytes_.resize(static_cast<size_t>(end));
  std::memcpy(bytes_.data() + position_, buffer, n);
  position_ = end;
}

void MemoryStream::SetSize(uint64_t size) {
  if (size > bytes_.max_size()) throw Error("memory stream too large");
  bytes_.resize(static_cast<size_t>(size));
}

}  // namespace kovra
