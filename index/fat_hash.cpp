/*
 * Computes the name hashes stored in FAT records and the record width for each game code.
 * FatNameHash first replaces a name found in the ordered kBuildPaths table with its paired name.
 * It then takes the 32-bit FatHashLow and, for 20-byte records only, adds the 8-bit FatHashHigh in
 * bits 32 to 39. FatHashText formats a hash as text.
 */
#include "index/fat_hash.h"

#include <array>
#include <cinttypes>
#include <cstdio>

namespace kovra {

namespace {

// Pairs a name as it may be stored with the name that is hashed in its place.
struct BuildPath {
  std::string_view stored;
  std::string_view inGame;
};

// The order matters: each row is tried against the name produced so far.
constexpr std::array<BuildPath, 30> kBuildPaths{{
    {"D:/cod/ReleasePC/PS2/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"D:/cod/ReleasePC/PS2/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/Media/PS2/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/Media/PS2/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"D:/FIFA/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"D:/FIFA/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"X:/cl_build/pc/build/data/bescene.cs", "data/bescene.cs"},
    {"X:/cl_build/pc/build/data/fescene.cs", "data/fescene.cs"},
    {"X:/cl_build/pc/build_demo/data/bescene.cs", "data/bescene.cs"},
    {"X:/cl_build/pc/build_demo/data/fescene.cs", "data/fescene.cs"},
    {"E:/Demo/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"E:/Demo/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"c:/FIFACG/Euro/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"c:/FIFACG/Euro/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"e:/FIFA/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"e:/FIFA/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/FIFA/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/FIFA/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/FIFA/pc/obj/compressed/script.bin", "data/cmn/be/script.bin"},
    {"E:/PCDemo/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"E:/PCDemo/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"E:/DEMO/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"E:/DEMO/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/WC-Demo/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/WC-Demo/pc/obj/compressed/gfescene.cs", "data/gfescene.cs"},
    {"C:/WC-Mainline/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"C:/WC-Mainline/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
    {"C:/WC-Mainline/pc/obj/compressed/gfescene.cs", "data/gfescene.cs"},
    {"d:/cl2/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
    {"d:/cl2/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
}};

// The table is only consulted for names holding a drive prefix, which keeps
// the common case to one scan of the name.
bool HasDrivePrefix(std::string_view name) {
  // The scan starts at 1 so that each colon has a preceding character. A colon anywhere in the
  // name counts when one of the listed letters comes before it.
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] != ':') continue;
    switch (name[i - 1]) {
      case 'C': case 'D': case 'E': case 'X': case 'c': case 'd': case 'e': return true;
      default: break;
    }
  }
  return false;
}

}  // namespace

int32_t FatRecordSize(std::string_view gameCode) {
  // Only this one code selects 12-byte records; every other string, the empty one included,
  // selects 20-byte records.
  return gameCode == "fifa08demo" ? kFatSmallRecordSize : kFatLargeRecordSize;
}

uint32_t FatHashLow(std::string_view name) {
  // The arithmetic wraps modulo 2^32, and an empty name returns the start value unchanged.
  uint32_t h = 0x0047B8A2u;
  for (unsigned char c : name) h = (h + c) * 33u;
  return h;
}

uint8_t FatHashHigh(std::string_view name) {
  const size_t n = name.size();
  // Trace for "ab": h starts at 226 + 2*64 = 354. Adding 'b'*97 gives 9860, and mod 256 gives 132.
  // Adding 'a'*97 gives 9541, and mod 256 gives 69, so the result is 69.
  uint32_t h = 226u + static_cast<uint32_t>(n % 8) * 64u;
  uint32_t m = 97;
  // The multiplier first rises after the second byte: 97, 97, 129, 161, ...
  for (size_t i = 1; i <= n; ++i) {
    h += static_cast<unsigned char>(name[n - i]) * m;
    if (i > 1) {
      m += 32;
      if (m >= 256) m -= 256;
    }
    h %= 256;
  }
  return static_cast<uint8_t>(h);
}

// The returned view points either into the caller's name or into the table, so it must not outlive
// the name passed in.
std::string_view TranslateBuildPath(std::string_view name) {
  if (!HasDrivePrefix(name)) return name;
  for (const BuildPath& row : kBuildPaths) {
    // There is no break, so later rows are compared with the name already replaced.
    if (name == row.stored) name = row.inGame;
  }
  return name;
}

uint64_t FatNameHash(std::string_view name, int32_t recordSize) {
  name = TranslateBuildPath(name);
  const uint64_t low = FatHashLow(name);
  // 12-byte records keep only the low 32 bits.
  if (recordSize == kFatSmallRecordSize) return low;
  return (uint64_t{FatHashHigh(name)} << 32) | low;
}

std::string FatHashText(uint64_t hash) {
  char text[17];
  // Prints uppercase hex without leading zeros. At most 16 digits plus the terminator fit the
  // buffer.
  std::snprintf(text, sizeof text, "%" PRIX64, hash);
  return text;
}

}  // namespace kovra
