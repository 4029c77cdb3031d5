#include "index/fat_exceptions.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

TFatException Rule(std::string match, int32_t size, uint8_t compression, bool actualsize = false) {
  TFatException e;
  e.match = std::move(match);
  e.size = size;
  e.compression = compression;
  e.actualsize = actualsize;
  return e;
}

TEST(FatExceptionsTest, FirstMatchingRuleDecides) {
  const TFatExceptionTable table = {
      Rule("m228__morph_target.o", 0, 3),
      Rule("m228__*.o", 75920, 3),
      Rule("*.big", 99200, 3, true),
      Rule("data/[a-c]?.fsh", 0, 0),
      Rule("*.fsh", 0, 1),
  };
  const struct {
    const char* name;
    uint32_t size;
    uint8_t compressed;
  } cases[] = {
      {"m228__morph_target.o", 500, 1},  // shielded by the size-0 rule before the broad one
      {"M228__HEAD.O", 75920, 1},        // case ignored
      {"inner.BIG", 4242, 1},            // actualsize wins over the rule's size
      {"data/b1.fsh", 500, 0},           // compression "off"
      {"data/x.fsh", 500, 1},            // compression "on"
      {"data/d1.fsh", 500, 1},           // outside the set: the later rule
      {"other.txt", 500, 1},             // no rule: unchanged
  };
  for (const auto& c : cases) {
    TFatEntry entry;
    entry.size = 500;
    entry.compressed = 1;
    TFatEntry before = entry;
    ApplyFatExceptions(table, c.name, entry, 4242);
    EXPECT_EQ(entry.size, c.size) << c.name;
    EXPECT_EQ(entry.compressed, c.compressed) << c.name;
    EXPECT_EQ(entry.hash, before.hash);
  }
}

TEST(FatExceptionsTest, CompressionOffClearsAFlagAndNoChangeKeepsIt) {
  TFatException off = Rule("*", 0, 0);
  TFatEntry entry;
  entry.compressed = 1;
  ApplyFatExceptions({off}, "x", entry, 1);
  EXPECT_EQ(entry.compressed, 0);
  ApplyFatExceptions({Rule("*", 0, 3)}, "x", entry, 1);
  EXPECT_EQ(entry.compressed, 0);
  ApplyFatExceptions({}, "x", entry, 1);
  EXPECT_EQ(entry.compressed, 0);
}

}  // namespace
}  // namespace kovra
