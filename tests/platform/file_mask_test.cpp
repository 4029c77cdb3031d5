/*
 * Parameterized checks of MatchesMask in both syntaxes, and plain checks of MatchesWildcards.
 * Masks ignore letter case, and "*" crosses "/". "?" stands for exactly one character, and an
 * empty mask matches only an empty name. Sets allow ranges and "!" for negation, and an
 * unterminated "[" is a plain character. With WildcardsOnly, brackets are ordinary characters.
 */
#include "platform/file_mask.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace kovra {
namespace {

// Cases use sets unless they name WildcardsOnly.
struct MaskCase {
  const char* name;
  const char* mask;
  bool matches;
  MaskSyntax syntax = MaskSyntax::WithSets;
};

void PrintTo(const MaskCase& c, std::ostream* os) {
  *os << "\"" << c.name << "\" " << (c.matches ? "matches" : "does not match") << " \"" << c.mask << "\"";
}

// A test name from the case: letters and digits kept, every other character
// spelled out, so that each case has a stable, readable name of its own.
std::string CaseName(const ::testing::TestParamInfo<MaskCase>& info) {
  // Test names may hold only letters, digits and underscores, so every other character is spelled
  // as a word and anything else becomes "X".
  auto spell = [](const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
      switch (*p) {
        case '*': out += "Star"; break;
        case '?': out += "Any"; break;
        case '.': out += "Dot"; break;
        case '/': out += "Slash"; break;
        case '_': out += "Bar"; break;
        case '[': out += "Set"; break;
        case ']': out += "End"; break;
        case '!': out += "Not"; break;
        case '-': out += "To"; break;
        default: out += std::isalnum(static_cast<unsigned char>(*p)) ? std::string(1, *p) : "X"; break;
      }
    }
    // An empty name or mask still needs a non-empty part, so "Empty" stands in for it.
    return out.empty() ? std::string("Empty") : out;
  };
  // Joining name, outcome, mask and syntax makes each case's generated name distinct.
  return spell(info.param.name) + (info.param.matches ? "_Matches_" : "_Misses_") + spell(info.param.mask) +
         (info.param.syntax == MaskSyntax::WildcardsOnly ? "_WildcardsOnly" : "");
}

class FileMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FileMaskTest, Matches) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(MatchesMask(c.name, c.mask, c.syntax), c.matches) << c.name << " ~ " << c.mask;
}

// The long "*a*a*..." case has many ways to split the name and none succeeds, since the mask ends
// in "c".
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
                      MaskCase{"b", "[!a]", false, MaskSyntax::WildcardsOnly}),
    CaseName);

// "*.*" matches a name with no dot, as the shell does, while "*." does not match "a.b"; brackets
// are literal characters.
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
