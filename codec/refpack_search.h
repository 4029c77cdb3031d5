#pragma once
// The RefPack encoder's parts, shared by the encoding on one thread and the
// encoding in segments: the search (the chains and the walk over them) and
// the writer of the packed bytes. Internal to codec/.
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
// Chains are flat arrays indexed by position modulo a ring that holds the
// window and the positions inserted ahead of the parse; hash collisions only
// cost time, as every candidate's bytes are compared.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "codec/refpack.h"
#include "codec/refpack_tables.h"
#include "platform/byte_order.h"

namespace kovra::refpack {

constexpr uint32_t kWindow = 131072;
constexpr uint32_t kMaxSteps = 50;
constexpr uint32_t kMaxMatch = 1028;
constexpr uint32_t kNear = 1024;  // the farthest a 3-byte match is used
// How far ahead of the parse positions are inserted; a match may end up to
// kMaxMatch past that.
constexpr uint32_t kAhead = 16384;
// Holds the 1024 positions behind the parse and those inserted ahead of it.
constexpr uint32_t kNearRing = 32768;
constexpr int kMaxHash4Bits = 17;
constexpr int kHash3Bits = 12;
// An empty chain head lies so far back that every distance test ends the walk.
constexpr int32_t kNowhere = -0x40000000;

// Keys and hashes are taken from the bytes in little-endian order, on any host.
inline uint32_t Bytes4(const uint8_t* p) { return LoadLE32(p); }
inline uint32_t Bytes3(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }
inline uint32_t Bytes2(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8; }
inline uint32_t Hash3(uint32_t bytes) { return (bytes * 2654435761u) >> (32 - kHash3Bits); }

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Number of equal bytes of a and b from `start` on, at most `limit`.
inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t start, uint32_t limit) {
  uint32_t k = start;
  while (k + 8 <= limit) {
    const uint64_t diff = Load64(a + k) ^ Load64(b + k);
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

// The chains and the search over them. Positions from `first` on join the
// chains; a search at i needs the window behind i in them, so searches start
// at first + kWindow or later, or anywhere when first is 0.
class Searcher {
 public:
  Searcher(std::span<const uint8_t> data, uint32_t first)
      : src_(data.data()),
        size_(static_cast<uint32_t>(data.size())),
        // A position's slot must stay unique among the window behind the
        // parse and the positions inserted ahead of it; small inputs get
        // small tables, and the hash size only changes how many candidates
        // are compared.
        ringMask_(std::bit_ceil(std::clamp<uint32_t>(size_, 1024, 2 * kWindow)) - 1),
        hash4Shift_(32 - std::min(kMaxHash4Bits, static_cast<int>(std::bit_width(ringMask_)))),
        inserted_(first),
        tables_(LendTables(size_t{1} << (32 - hash4Shift_), size_t{ringMask_} + 1)),
        head4_(tables_->head4.get()),
        head3_(tables_->head3.get()),
        keyCounts_(tables_->keyCounts.get()),
        links_(tables_->links.get()),
        near3_(tables_->near3.get()) {
    std::fill_n(head4_, size_t{1} << (32 - hash4Shift_), kNowhere);
    std::fill_n(head3_, size_t{1} << kHash3Bits, kNowhere);
    std::fill_n(keyCounts_, 65536, 0u);
  }

  // Sets length and distance of the match to use at i; length 0 when none is.
  // Positions are asked in increasing order.
  // Inlined into the parse loop: a call per position would cost more than
  // the search of a position that finds nothing.
  [[gnu::always_inline]] void Find(uint32_t i, uint32_t& length, uint32_t& distance) {
    // Positions join the chains in runs ahead of the parse, in a loop of
    // their own; a search then starts from its own position's link.
    if (i >= inserted_) {
      const uint32_t to = size_ - i > kAhead ? i + kAhead : size_;
      Insert(inserted_, to);
      inserted_ = to;
    }
    Search(i, length, distance);
  }

 private:
  void Insert(uint32_t from, uint32_t to) {
    // Four bytes can be read at every position but the last three.
    const uint32_t bulkEnd = std::min(to, size_ >= 3 ? size_ - 3 : 0);
    uint32_t i = from;
    for (; i < bulkEnd; ++i) {
      const uint32_t bytes = Bytes4(src_ + i);
      Link& link = links_[i & ringMask_];
      link.keyCount = ++keyCounts_[bytes & 0xFFFF];
      Chain3(i, Hash3(bytes & 0xFFFFFF));
      const uint32_t h4 = Hash4(bytes);
      link.prev4 = head4_[h4];
      head4_[h4] = static_cast<int32_t>(i);
    }
    for (; i < to; ++i) {
      if (i + 2 <= size_) links_[i & ringMask_].keyCount = ++keyCounts_[Bytes2(src_ + i)];
      if (i + 3 <= size_) Chain3(i, Hash3(Bytes3(src_ + i)));
    }
  }

  uint32_t Hash4(uint32_t bytes) const { return (bytes * 2654435761u) >> hash4Shift_; }

  void Chain3(uint32_t i, uint32_t h3) {
    const uint32_t back = i - static_cast<uint32_t>(head3_[h3]);
    near3_[i & (kNearRing - 1)] = static_cast<uint16_t>(std::min<uint32_t>(back, kNear + 1));
    head3_[h3] = static_cast<int32_t>(i);
  }

  // Sets length and distance of the match to use at i; length 0 when none is.
  // Position i is already in the chains: its link leads to the earlier ones.
  [[gnu::always_inline]] void Search(uint32_t i, uint32_t& length, uint32_t& distance) const {
    const uint32_t limit = std::min(kMaxMatch, size_ - i);
    if (limit < 3) return;
    const uint8_t* here = src_ + i;
    const Link& own = links_[i & ringMask_];
    // The step number of an earlier position c in the two-byte chain is
    // stepBase - keyCount(c); steps 1 to 50 are searched.
    const uint32_t stepBase = own.keyCount;

    if (limit >= 4) {
      const uint32_t first4 = Bytes4(here);
      uint32_t best = 0, bestDistance = 0;
      // The walk follows positions, not distances: each step is then one
      // load and a mask, and the walk is bound by the latency of those loads.
      const int32_t oldest = static_cast<int32_t>(i) - static_cast<int32_t>(kWindow);
      int32_t c = own.prev4;
      while (c > oldest) {
        const uint8_t* there = src_ + c;
        const Link& link = links_[static_cast<uint32_t>(c) & ringMask_];
        if (Bytes4(there) == first4) {
          // Step numbers only grow along the chain.
          if (stepBase - link.keyCount > kMaxSteps) break;
          // A longer match must also agree at the current best length; with
          // no best yet that is byte 0, already known equal.
          if (there[best] == here[best]) {
            const uint32_t k = MatchLength(here, there, 4, limit);
            if (k > best) {
              best = k;
              bestDistance = i - static_cast<uint32_t>(c);
              if (best == limit) break;
            }
          }
        }
        c = link.prev4;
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
    const uint32_t first3 = Bytes3(here);
    uint32_t back = near3_[i & (kNearRing - 1)];
    while (back <= kNear) {
      const uint32_t c = i - back;
      if (Bytes3(src_ + c) == first3) {
        if (stepBase - links_[c & ringMask_].keyCount > kMaxSteps) return;
        length = 3;
        distance = back;
        return;
      }
      back += near3_[c & (kNearRing - 1)];
    }
  }

  const uint8_t* src_;
  uint32_t size_;
  uint32_t ringMask_;
  int hash4Shift_;
  uint32_t inserted_;  // first position not yet in the chains
  LentTables tables_;
  // The tables' arrays, read in the inner loops.
  int32_t* head4_;
  int32_t* head3_;
  uint32_t* keyCounts_;  // per two-byte key
  Link* links_;          // per position modulo the ring
  // Per position modulo kNearRing: how far back the previous position with the
  // same 3-byte hash lies, or 1025 for anywhere beyond 1024 bytes.
  uint16_t* near3_;
};

// The packed bytes, written as the parse's matches are told in position order.
// A writer may also write a part of them: the matches from one on, the bytes
// before `done` (the end of the match before them) being another part's.
// Parts written apart and joined give the same bytes as one writer, as a
// literal run never crosses a match.
class Writer {
 public:
  explicit Writer(std::span<const uint8_t> data) : Writer(data, 0, static_cast<uint32_t>(data.size()), true) {}

  // A part from `done` to at most `end`, after the header when `first`; the
  // end of the stream only through End or Finish.
  // Written into an uninitialised buffer of the largest possible size, so
  // only the pages the packed bytes need are ever touched.
  Writer(std::span<const uint8_t> data, uint32_t done, uint32_t end, bool first)
      : src_(data.data()),
        size_(static_cast<uint32_t>(data.size())),
        buffer_(std::make_unique_for_overwrite<uint8_t[]>(RefPackMaxPackedSize(end - done))),
        dst_(buffer_.get()),
        done_(done) {
    if (first) {
      dst_[0] = 0x10;
      dst_[1] = 0xFB;
      StoreBE24(dst_ + 2, size_);
      pos_ = kRefPackHeaderSize;
    }
  }

  void Match(uint32_t i, uint32_t length, uint32_t distance) {
    FlushLiterals(i);
    WriteMatch(i, length, distance);
    done_ = i + length;
  }

  // The literals after the last match and the stream's end command.
  void End() {
    FlushLiterals(size_);
    const uint32_t rest = size_ - done_;
    dst_[pos_++] = static_cast<uint8_t>(0xFC + rest);
    if (rest != 0) std::memcpy(dst_ + pos_, src_ + done_, rest);  // src_ is null for empty input
    pos_ += rest;
    done_ = size_;
  }

  std::span<const uint8_t> Written() const { return {dst_, pos_}; }

  std::vector<uint8_t> Finish() {
    End();
    return std::vector<uint8_t>(dst_, dst_ + pos_);
  }

 private:
  // Writes whole literal runs (4 to 112 bytes, a multiple of 4) from the first byte not yet written
  // until fewer than 4 literals remain before `upTo`.
  void FlushLiterals(uint32_t upTo) {
    while (upTo - done_ >= 4) {
      const uint32_t n = std::min<uint32_t>((upTo - done_) / 4 - 1, 27);
      const uint32_t count = (n + 1) * 4;
      dst_[pos_++] = static_cast<uint8_t>(0xE0 + n);
      std::memcpy(dst_ + pos_, src_ + done_, count);
      pos_ += count;
      done_ += count;
    }
  }

  void WriteMatch(uint32_t i, uint32_t length, uint32_t distance) {
    const uint32_t r = i - done_;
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
    std::memcpy(dst_ + pos_, src_ + done_, r);
    pos_ += r;
  }

  const uint8_t* src_;
  uint32_t size_;
  std::unique_ptr<uint8_t[]> buffer_;
  uint8_t* dst_;
  uint32_t done_;  // first byte not yet written
  size_t pos_ = 0;
};

// The whole encoding on the calling thread; `progress` may be null.
std::vector<uint8_t> EncodeOnOneThread(std::span<const uint8_t> data, const RefPackProgress* progress);

}  // namespace kovra::refpack
