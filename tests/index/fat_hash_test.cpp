/*
 * Pins down the name hashes the index files use. The FAT hash combines a 32-bit low part with an
 * 8-bit high part placed in bits 32 to 39 when records are 20 bytes; with 12-byte records only the
 * low part is kept. The BH hash starts at 5381 and for each byte multiplies by 33 and adds the
 * byte, with no case folding. The tests also fix which game code selects 12-byte records and which
 * build paths hash as their in-game names.
 */
#include "index/fat_hash.h"

#include <gtest/gtest.h>

#include "index/bh_hash.h"

namespace kovra {
namespace {

// The high part sits above the low word: 0x28 << 32 | 0x545C6BC8 = 0x00000028545C6BC8.
TEST(FatHashTest, KnownValues) {
  EXPECT_EQ(FatHashLow("abc"), 0x545C6BC8u);
  EXPECT_EQ(FatHashHigh("abc"), 0x28);
  EXPECT_EQ(FatNameHash("abc", 20), 0x00000028545C6BC8ull);
  EXPECT_EQ(FatNameHash("abc", 12), 0x545C6BC8ull);
  EXPECT_EQ(FatNameHash("", 20), 0x000000E20047B8A2ull);
  EXPECT_EQ(FatHashHigh(""), 226);
}

// Reference for FatHashHigh written from the multiplier sequence
// 97, 97, 129, 161, 193, 225, 1, 33, 65, ... rather than from the update rule.
uint8_t HighFromMultiplierList(std::string_view name) {
  static const int kMultipliers[] = {97, 97, 129, 161, 193, 225, 1, 33};
  unsigned h = 226 + (name.size() % 8) * 64;
  for (size_t i = 0; i < name.size(); ++i) {
    // From the ninth byte on, the multiplier keeps growing by 32 from 33 and wraps at 256: i = 8
    // gives 65, i = 14 gives 257 mod 256 = 1.
    unsigned m = i < 8 ? kMultipliers[i] : (kMultipliers[7] + 32 * (i - 7)) % 256;
    h = (h + static_cast<unsigned char>(name[name.size() - 1 - i]) * m) % 256;
  }
  return static_cast<uint8_t>(h);
}

TEST(FatHashTest, HighHashMultipliersWrapPast256) {
  for (std::string name : {"a", "ab", "data/x.fsh", "data/sceneassets/faces/face_123_0_0_0_0_0_0_0.fsh",
                           "\xFF\xFE\x80 high bytes"}) {
    EXPECT_EQ(FatHashHigh(name), HighFromMultiplierList(name)) << name;
  }
}

// Only the exact lower-case code selects 12-byte records; a different case, a shorter code or an
// empty code gives 20.
TEST(FatHashTest, RecordSizeOnlyForExactDemoCode) {
  EXPECT_EQ(FatRecordSize("fifa08demo"), 12);
  EXPECT_EQ(FatRecordSize("FIFA08DEMO"), 20);
  EXPECT_EQ(FatRecordSize("fifa08"), 20);
  EXPECT_EQ(FatRecordSize(""), 20);
}

// Each stored build path translates to a data/ name and hashes the same as that name at both
// record widths.
TEST(FatHashTest, BuildPathsHashAsTheirInGameNames) {
  const struct {
    const char* stored;
    const char* inGame;
  } cases[] = {
      {"C:/FIFA/pc/obj/compressed/script.bin", "data/cmn/be/script.bin"},
      {"D:/cod/ReleasePC/PS2/pc/obj/compressed/bescene.cs", "data/bescene.cs"},
      {"C:/WC-Demo/pc/obj/compressed/gfescene.cs", "data/gfescene.cs"},
      {"d:/cl2/pc/obj/compressed/fescene.cs", "data/fescene.cs"},
      {"X:/cl_build/pc/build_demo/data/bescene.cs", "data/bescene.cs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TranslateBuildPath(c.stored), c.inGame);
    EXPECT_EQ(FatNameHash(c.stored, 20), FatNameHash(c.inGame, 20)) << c.stored;
    EXPECT_EQ(FatNameHash(c.stored, 12), FatNameHash(c.inGame, 12)) << c.stored;
  }
  // Exact comparison only: another letter case or a longer name is hashed as is.
  for (std::string name : {"c:/media/ps2/pc/obj/compressed/bescene.cs",
                           "C:/FIFA/pc/obj/compressed/script.bin2", "data/bescene.cs"}) {
    EXPECT_EQ(TranslateBuildPath(name), name);
  }
  EXPECT_NE(FatNameHash("c:/media/ps2/pc/obj/compressed/bescene.cs", 20), FatNameHash("data/bescene.cs", 20));
}

// The BH hash of "abc" is pinned. The empty name leaves the start value 5381, and letter case
// changes the result.
TEST(BhHashTest, KnownValues) {
  EXPECT_EQ(BhNameHash("abc"), 0x000000000B885C8Bull);
  EXPECT_EQ(BhNameHash(""), 5381u);
  EXPECT_NE(BhNameHash("Data/A.txt"), BhNameHash("data/a.txt"));
  // Wraps modulo 2^64 instead of saturating.
  const std::string longName(64, '\xFF');
  uint64_t h = 5381;
  for (unsigned char c : longName) h = h * 33 + c;
  EXPECT_EQ(BhNameHash(longName), h);
}

}  // namespace
}  // namespace kovra
