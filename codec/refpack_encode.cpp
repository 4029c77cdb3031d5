// RefPack encoding: greedy LZ77 over a window of 131072 bytes.
//
// The packed bytes are defined by a plain search: at each position the chain
// of earlier positions that start with the same two bytes is walked, newest
// first, for at most 50 steps and within the window; the longest match wins
// (at most 1028 bytes), the nearest among equally long ones. That walk is the
// cost, so it is not done literally. The same choice is reached by walking
// only the earlier positions whose first four (or three) bytes are equal,
// with two facts standing in for the literal walk:
//  - a position's step number in the two-byte chain is the difference of
//    the running counts of its two-byte key, kept per position;
//  - a match longer than 3 bytes starts with 4 equal bytes, and a match of
//    exactly 3 bytes is only used within 1024 bytes.
// Chains are flat arrays indexed by position modulo the window.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "codec/refpack.h"
#include "platform/byte_order.h"
#include "platform/error.h"

namespace kovra {

namespace {

constexpr uint32_t kWindow = 131072;
constexpr uint32_t kWindowMask = kWindow - 1;
constexpr uint32_t kMaxSteps = 50;
constexpr uint32_t kMaxMatch = 1028;
constexpr int kHash4Bits = 17;
constexpr int kHash3Bits = 16;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHash4Bits); }
inline uint32_t Hash3(const uint8_t* p) {
  return ((uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]) * 2654435761u) >> (32 - kHash3Bits);
}
inline uint32_t Key2(const uint8_t* p) { return uint32_t{p[0]} << 8 | p[1]; }

// Number of equal bytes of a and b from `start` on, at most `limit`.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
  uint32_t k = start;
  while (k + 8 <= limit) {
    uint64_t diff = Load64(a + k) ^ Load64(b + k);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return k + static_cast<uint32_t>(std::countr_zero(diff)) / 8;
      } else {
        return k + static_cast<uint32_t>(std::countl_zero(diff)) / 8;
      }
    }
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

// Per window slot: the previous position with the same 4-byte hash, the
// previous one with the same 3-byte hash, and the running count of the
// position's two-byte key (its step number in the two-byte chain).
struct Slot {
  int32_t prev4;
  int32_t prev3;
  uint32_t count2;
};

class Encoder {
 public:
  explicit Encoder(std::span<const uint8_t> data)
      : src_(data.data()),
        size_(static_cast<uint32_t>(data.size())),
        head4_(std::make_unique<int32_t[]>(size_t{1} << kHash4Bits)),
        head3_(std::make_unique<int32_t[]>(size_t{1} << kHash3Bits)),
        count2_(std::make_unique<uint32_t[]>(65536)),
        slots_(std::make_unique<Slot[]>(kWindow)) {
    std::fill_n(head4_.get(), size_t{1} << kHash4Bits, -1);
    std::fill_n(head3_.get(), size_t{1} << kHash3Bits, -1);
  }

  std::vector<uint8_t> Run() {
    std::vector<uint8_t> out(RefPackMaxPackedSize(size_));
    dst_ = out.data();
    dst_[0] = 0x10;
    dst_[1] = 0xFB;
    StoreBE24(dst_ + 2, size_);
    pos_ = kRefPackHeaderSize;

    uint32_t done = 0;
    for (uint32_t i = 0; i < size_; ++i) {
      if (i >= done) {
        uint32_t length = 0, distance = 0;
        Search(i, length, distance);
        if (length != 0) {
          FlushLiterals(done, i);
          WriteMatch(done, i, length, distance);
          done = i + length;
        }
      }
      Insert(i);
    }
    FlushLiterals(done, size_);
    const uint32_t rest = size_ - done;
    dst_[pos_++] = static_cast<uint8_t>(0xFC + rest);
    std::memcpy(dst_ + pos_, src_ + done, rest);
    pos_ += rest;
    out.resize(pos_);
    return out;
  }

 private:
  void Insert(uint32_t i) {
    Slot& slot = slots_[i & kWindowMask];
    if (i + 2 <= size_) slot.count2 = ++count2_[Key2(src_ + i)];
    if (i + 3 <= size_) {
      uint32_t h = Hash3(src_ + i);
      slot.prev3 = head3_[h];
      head3_[h] = static_cast<int32_t>(i);
    }
    if (i + 4 <= size_) {
      uint32_t h = Hash4(src_ + i);
      slot.prev4 = head4_[h];
      head4_[h] = static_cast<int32_t>(i);
    }
  }

  // Sets length and distance of the match to use at i; length 0 when none is.
  void Search(uint32_t i, uint32_t& length, uint32_t& distance) const {
    const uint32_t limit = std::min(kMaxMatch, size_ - i);
    if (limit < 3) return;
    const uint8_t* here = src_ + i;
    // Step number s of an earlier position c in the two-byte chain satisfies
    // s = stepBase - count2(c); steps 1 to 50 are searched.
    const uint32_t stepBase = count2_[Key2(here)] + 1;

    if (limit >= 4) {
      const uint32_t first4 = Load32(here);
      uint32_t best = 0, bestDistance = 0;
      for (int32_t c = head4_[Hash4(here)]; c >= 0;) {
        const uint32_t back = i - static_cast<uint32_t>(c);
        if (back >= kWindow) break;
        const uint8_t* there = src_ + c;
        const Slot& slot = slots_[static_cast<uint32_t>(c) & kWindowMask];
        if (Load32(there) == first4) {
          if (stepBase - slot.count2 > kMaxSteps) break;
          // A longer match must also agree at the current best length.
          if (best == 0 || there[best] == here[best]) {
            uint32_t k = MatchLength(here, there, 4, limit);
            if (k > best) {
              best = k;
              bestDistance = back;
              if (best == limit) break;
            }
          }
        }
        c = slot.prev4;
      }
      if (best != 0) {
        if (best == 4 && bestDistance > 16384) return;
        length = best;
        distance = bestDistance;
        return;
      }
    }

    // No candidate agrees on 4 bytes: the nearest one agreeing on 3 wins,
    // and it is only used within 1024 bytes.
    for (int32_t c = head3_[Hash3(here)]; c >= 0;) {
      const uint32_t back = i - static_cast<uint32_t>(c);
      if (back > 1024) return;
      const uint8_t* there = src_ + c;
      const Slot& slot = slots_[static_cast<uint32_t>(c) & kWindowMask];
      if (there[0] == here[0] && there[1] == here[1] && there[2] == here[2]) {
        if (stepBase - slot.count2 > kMaxSteps) return;
        length = 3;
        distance = back;
        return;
      }
      c = slot.prev3;
    }
  }

  // Writes whole literal runs (4 to 112 bytes, a multiple of 4) from `done`
  // until fewer than 4 literals remain before `upTo`.
  void FlushLiterals(uint32_t& done, uint32_t upTo) {
    while (upTo - done >= 4) {
      const uint32_t n = std::min<uint32_t>((upTo - done) / 4 - 1, 27);
      const uint32_t count = (n + 1) * 4;
      dst_[pos_++] = static_cast<uint8_t>(0xE0 + n);
      std::memcpy(dst_ + pos_, src_ + done, count);
      pos_ += count;
      done += count;
    }
  }

  void WriteMatch(uint32_t done, uint32_t i, uint32_t length, uint32_t distance) {
    const uint32_t r = i - done;
    const uint32_t d = distance - 1;
    uint8_t* o = dst_ + pos_;
    if (length <= 10 && distance <= 1024) {
      o[0] = static_cast<uint8_t>(((d >> 8) << 5) + ((length - 3) << 2) + r);
      o[1] = static_cast<uint8_t>(d);
      pos_ += 2;
    } else if (length <= 67 && distance <= 16384) {
      o[0] = static_cast<uint8_t>(0x80 + (length - 4));
      o[1] = static_cast<uint8_t>((r << 6) + (d >> 8));
      o[2] = static_cast<uint8_t>(d);
      pos_ += 3;
    } else {
      o[0] = static_cast<uint8_t>(0xC0 + ((d >> 16) << 4) + (((length - 5) >> 8) << 2) + r);
      o[1] = static_cast<uint8_t>(d >> 8);
      o[2] = static_cast<uint8_t>(d);
      o[3] = static_cast<uint8_t>(length - 5);
      pos_ += 4;
    }
    std::memcpy(dst_ + pos_, src_ + done, r);
    pos_ += r;
  }

  const uint8_t* src_;
  uint32_t size_;
  std::unique_ptr<int32_t[]> head4_;
  std::unique_ptr<int32_t[]> head3_;
  std::unique_ptr<uint32_t[]> count2_;
  std::unique_ptr<Slot[]> slots_;
  uint8_t* dst_ = nullptr;
  size_t pos_ = 0;
};

}  // namespace

std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data) {
  if (data.size() >= kRefPackMaxInput) {
    throw Error("Cannot RefPack-compress " + std::to_string(data.size()) +
                " bytes: the format holds at most 16777215");
  }
  return Encoder(data).Run();
}

}  // namespace kovra
