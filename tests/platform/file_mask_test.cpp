#include "platform/file_mask.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
};

class FileMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FileMaskTest, Matches) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, FileMaskTest,
    ::testing::Values(MaskCase{"ball.fsh", "*.fsh", true}, MaskCase{"BALL.FSH", "*.fsh", true},
                      MaskCase{"ball.fsh.bak", "*.fsh", false}, MaskCase{"data/x.fsh", "*.fsh", true},
                      MaskCase{"abc", "a?c", true}, MaskCase{"ac", "a?c", false},
                      MaskCase{"", "*", true}, MaskCase{"", "", true}, MaskCase{"a", "", false},
                      MaskCase{"b1", "[a-c]1", true}, MaskCase{"B1", "[a-c]1", true},
                      MaskCase{"d1", "[a-c]1", false}, MaskCase{"d1", "[!a-c]1", true},
                      MaskCase{"a1", "[!a-c]1", false}, MaskCase{"x", "[xyz]", true},
                      MaskCase{"[x", "[x", true},  // unterminated set: plain characters
                      MaskCase{"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*c", false},
                      MaskCase{"kit_12_3.fsh", "kit_*_?.fsh", true},
                      MaskCase{"kit_12_34.fsh", "kit_*_?.fsh", false}));

TEST(WildcardsTest, OnlyStarAndQuestionMarkAreSpecial) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"KIT_1.FSH", "kit_?.fsh", true}, {"kit[1].fsh", "kit[1]*", true}, {"kit1.fsh", "kit[1]*", false},
      {"readme", "*.*", true},  // the shell's "*.*" is every name
      {"readme", "read*.*", true}, {"readme.txt", "readme.*", true}, {"readme.txt", "*.*", true},
      {"readme", "*.t*", false}, {"a.b", "*.", false}, {"", "*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesWildcards(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

}  // namespace
}  // namespace kovra
