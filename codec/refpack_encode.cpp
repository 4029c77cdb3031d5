// RefPack encoding: greedy LZ77 over a window of 131072 bytes, on the
// calling thread or, for large inputs, in segments on several threads (both
// give the same bytes). The search itself is in refpack_search.h.
#include <algorithm>
#include <string>
#include <thread>

#include "codec/refpack.h"
#include "codec/refpack_search.h"
#include "codec/refpack_segments.h"
#include "platform/error.h"

namespace kovra {

namespace refpack {

std::vector<uint8_t> EncodeOnOneThread(std::span<const uint8_t> data, const RefPackProgress* progress) {
  const auto size = static_cast<uint32_t>(data.size());
  Searcher searcher(data, 0);
  Writer writer(data);
  uint32_t i = 0;
  // Blocks only for the progress callback, which the inner loop never sees.
  while (i < size) {
    const uint32_t blockEnd = progress ? std::min(size, i + kRefPackProgressBlock) : size;
    while (i < blockEnd) {
      uint32_t length = 0, distance = 0;
      searcher.Find(i, length, distance);
      if (length == 0) {
        ++i;
        continue;
      }
      writer.Match(i, length, distance);
      i += length;
    }
    if (progress) (*progress)(i);
  }
  return writer.Finish();
}

}  // namespace refpack

namespace {

void CheckEncodable(std::span<const uint8_t> data) {
  if (data.size() >= kRefPackMaxInput) {
    throw Error("Cannot RefPack-compress " + std::to_string(data.size()) +
                " bytes: the format holds at most 16777215");
  }
}

}  // namespace

std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data) {
  CheckEncodable(data);
  return refpack::EncodeOnOneThread(data, nullptr);
}

std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data, const RefPackProgress& progress) {
  CheckEncodable(data);
  return refpack::EncodeOnOneThread(data, progress ? &progress : nullptr);
}

std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data, const RefPackProgress& progress,
                                   unsigned threads) {
  CheckEncodable(data);
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  const uint64_t segments = std::min<uint64_t>(threads, data.size() / kRefPackMinSegment);
  if (segments <= 1) return refpack::EncodeOnOneThread(data, progress ? &progress : nullptr);
  const auto length = static_cast<uint32_t>((data.size() + segments - 1) / segments);
  return RefPackEncodeInSegments(data, length, progress ? &progress : nullptr);
}

}  // namespace kovra
