#pragma once
// The parallel RefPack encoding in segments. Whatever the cut, the bytes
// equal RefPackEncode's.
//
// RefPackSegments lets a caller schedule the work itself (several files'
// segments in one pool of threads): Parse(j) for every segment, in any order
// and on any threads, Continue(j) where Parse says so, then Write() once all
// have returned. A segment's tables live only during a call.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "codec/refpack.h"

namespace kovra {

// The segment length that a pool of threads encoding several files uses:
// long enough that filling the window before each segment costs little.
inline constexpr uint32_t kRefPackPoolSegment = 2 * kRefPackMinSegment;

// The segment length for an input of `size` bytes cut into pieces of about
// `target` bytes (at least `target`; one segment when the input is shorter
// than two).
uint32_t RefPackSegmentLength(uint64_t size, uint32_t target = kRefPackPoolSegment);

class RefPackSegments {
 public:
  // Cuts `data` (which must outlive this) into segments of `segmentLength`
  // bytes (the last may be shorter; 0 counts as 1). Raises Error for input of
  // 2^24 bytes or more.
  RefPackSegments(std::span<const uint8_t> data, uint32_t segmentLength);
  ~RefPackSegments();
  RefPackSegments(const RefPackSegments&) = delete;
  RefPackSegments& operator=(const RefPackSegments&) = delete;

  size_t Count() const;

  // Parses segment j, once. When segment j+1 was parsed before, it goes on
  // to where the two parses meet. True when it was segment j-1 that waited
  // for this one: Continue(j-1) is then due, once. Never raises: a failure
  // is kept and raised by Write. `progress`, when not null, is told the
  // bytes parsed so far by all segments, on this thread.
  bool Parse(size_t j, const RefPackProgress* progress = nullptr);
  // Segment j's parse on from its end until it meets a later parse. Never raises.
  void Continue(size_t j);

  // The bytes the segments' own parses have covered so far.
  uint64_t Parsed() const;

  // The encoded bytes, after every Parse and due Continue has returned; raises
  // the first failure of any. The parts between the parses' meeting points
  // are written on up to `threads` threads, the calling one among them.
  std::vector<uint8_t> Write(unsigned threads = 1) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One thread per segment of `segmentLength` bytes; one segment is encoded on
// the calling thread. `progress`, when not null, is called on the calling
// thread. Raises Error for input of 2^24 bytes or more.
std::vector<uint8_t> RefPackEncodeInSegments(std::span<const uint8_t> data, uint32_t segmentLength,
                                             const RefPackProgress* progress = nullptr);

}  // namespace kovra
