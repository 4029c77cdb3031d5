#include "platform/file_mask.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
  MaskSyntax syntax = MaskSyntax::WithSets;
};

class FileMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FileMaskTest, Matches) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(MatchesMask(c.name, c.mask, c.syntax), c.matches) << c.name << " ~ " << c.mask;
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
                      MaskCase{"kit_12_34.fsh", "kit_*_?.fsh", false},
                      // Without sets, brackets are characters of the name.
                      MaskCase{"a[1].txt", "a[1].txt", true, MaskSyntax::WildcardsOnly},
                      MaskCase{"a1.txt", "a[1].txt", false, MaskSyntax::WildcardsOnly},
                      MaskCase{"A[1]X.TXT", "a[1]*.txt", true, MaskSyntax::WildcardsOnly},
                      MaskCase{"a[1]", "?[?]", true, MaskSyntax::WildcardsOnly},
                      MaskCase{"b", "[!a]", false, MaskSyntax::WildcardsOnly}));

}  // namespace
}  // namespace kovra
