/*
 * Builds the exact bytes the encoder must match: a five-byte header with the signature and a
 * three-byte size, literal runs of 4 to 112 bytes, commands that carry 0 to 3 pending literals and
 * one back-reference, and an end command with the last 0 to 3 bytes. head holds the latest
 * position of each two-byte key, and prev links each position to the previous one with the same
 * key in a 131072-entry ring. The walk starts at the nearest candidate and keeps only a strictly
 * longer match, so the nearest wins a tie.
 */
#pragma once
// A slow, literal transcription of the RefPack encoder's search (two-byte
// hash chains, 50 steps, window 131072, nearest of equally long matches).
// The real encoder must give exactly its bytes.
#include <cstdint>
#include <span>
#include <vector>

namespace kovra::test {

inline std::vector<uint8_t> ReferenceRefPackEncode(std::span<const uint8_t> src) {
  const int64_t n = static_cast<int64_t>(src.size());
  std::vector<int32_t> head(65536, -1), prev(131072, -1);
  std::vector<uint8_t> out = {0x10, 0xFB, static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                              static_cast<uint8_t>(n)};
  auto at = [&](int64_t p) -> uint32_t { return p < n ? src[static_cast<size_t>(p)] : 0; };
  int64_t done = 0, bestDistance = 0;
  auto flush = [&](int64_t i) {
    while (i - done >= 4) {
      // Groups of four bytes, at most 28 groups: 10 pending bytes give k = 1, so eight bytes go
      // out and two are left for the next command.
      int64_t k = std::min<int64_t>((i - done) / 4 - 1, 27);
      out.push_back(static_cast<uint8_t>(0xE0 + k));
      for (int64_t j = 0; j < (k + 1) * 4; ++j) out.push_back(static_cast<uint8_t>(at(done + j)));
      done += (k + 1) * 4;
    }
  };
  for (int64_t i = 0; i < n; ++i) {
    uint32_t key = at(i) * 256 + at(i + 1);
    int64_t candidate = head[key];
    prev[i & 0x1FFFF] = static_cast<int32_t>(candidate);
    head[key] = static_cast<int32_t>(i);
    // Positions inside an emitted match still enter the chains but are not searched.
    if (i < done) continue;
    int64_t best = 0, steps = 0;
    while (candidate >= 0 && i - candidate < 131072 && steps < 50) {
      ++steps;
      int64_t k = 2;
      while (i + k < n && at(i + k) == at(candidate + k) && k < 1028) ++k;
      if (k > best) {
        best = k;
        bestDistance = i - candidate;
      }
      candidate = prev[candidate & 0x1FFFF];
    }
    if (best > n - i) best = n - i;
    // A 3-byte match must fit the two-byte command and a 4-byte match the three-byte command;
    // otherwise it costs more than its literals.
    if (best <= 2 || (best == 3 && bestDistance > 1024) || (best == 4 && bestDistance > 16384)) continue;
    flush(i);
    int64_t r = i - done, d = bestDistance - 1, L = best;
    // For example, length 5 at distance 10 with two pending literals gives (0 << 5) + (2 << 2) + 2
    // = 0x0A, then 0x09.
    if (L <= 10 && bestDistance <= 1024) {
      out.push_back(static_cast<uint8_t>(((d >> 8) << 5) + ((L - 3) << 2) + r));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
    } else if (L <= 67 && bestDistance <= 16384) {
      out.push_back(static_cast<uint8_t>(0x80 + (L - 4)));
      out.push_back(static_cast<uint8_t>((r << 6) + (d >> 8)));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 + ((d >> 16) << 4) + (((L - 5) >> 8) << 2) + r));
      out.push_back(static_cast<uint8_t>((d >> 8) & 0xFF));
      out.push_back(static_cast<uint8_t>(d & 0xFF));
      out.push_back(static_cast<uint8_t>((L - 5) & 0xFF));
    }
    for (int64_t j = 0; j < r; ++j) out.push_back(static_cast<uint8_t>(at(done + j)));
    done = i + L;
  }
  flush(n);
  int64_t r = n - done;
  // The flush has left 0 to 3 bytes, so the end command is 0xFC to 0xFF.
  out.push_back(static_cast<uint8_t>(0xFC + r));
  for (int64_t j = 0; j < r; ++j) out.push_back(static_cast<uint8_t>(at(done + j)));
  return out;
}

}  // namespace kovra::test
