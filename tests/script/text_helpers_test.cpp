/*
 * Table-driven checks of the script's text helpers: splitting fields, reading the brace argument
 * of a form such as string{...}, parsing integers, splitting script text into lines, trimming, and
 * finding wildcards. Each row pairs an input with its expected result, and the input is streamed
 * into the expectation so that a failing row can be found.
 */
#include <gtest/gtest.h>

#include "script/integer_text.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"
#include "script/script_text.h"
#include "script/split_fields.h"

namespace kovra {
namespace {

using Fields = std::vector<std::string>;

// The rows fix the rules. Runs of separators make no field, but a field of blanks stays as an
// empty string. Spaces and tabs around a field are trimmed. A single or double quote keeps the
// separators inside it and stays in the field. A quote that is never closed covers the rest of the
// text.
TEST(SplitFieldsTest, CutsDropsEmptyFieldsAndKeepsQuotedStretches) {
  struct Case {
    const char* text;
    Fields expected;
  } cases[] = {
      {"a,,b", {"a", "b"}},
      {"a, ,b", {"a", "", "b"}},  // a field of blanks is kept
      {"", {}},
      {",,,", {}},
      {"  a  ,  b  ", {"a", "b"}},
      {"'a,b',c", {"'a,b'", "c"}},
      {"\"a,'b\",c", {"\"a,'b\"", "c"}},
      {"x,'a,b", {"x", "'a,b"}},  // a lone quote protects the rest
      {"a\t,\tb", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFields(c.text, ","), c.expected) << c.text;
  // With kCommandFieldLimit the result here stops after the first five fields and the rest are
  // dropped; without a limit, all seven come back.
  EXPECT_EQ(SplitFields("1,2,3,4,5,6,7", ",", kCommandFieldLimit), (Fields{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(SplitFields("1,2,3,4,5,6,7", ",").size(), 7u);
}

// A result comes only from a word followed by one brace pair that ends the text. "string{a}{b}",
// "string{a}b" and a text with no word before the brace all give "". In "string{it's}" the lone
// quote hides the closing brace, so the brace stays in the result.
TEST(SplitFieldsTest, BraceArgumentTakesTheSecondOfExactlyTwoFields) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"string{abc}", "abc"},   {"string {abc}", "abc"},   {"  string{ a b }  ", "a b"},
      {"string{}", ""},         {"string{a}{b}", ""},      {"string{a}b", ""},
      {"abc", ""},              {"{abc}", ""},             {"string{it's}", "it's}"},
      {"string{'{x}'}", "'{x}'"},
  };
  for (const Case& c : cases) EXPECT_EQ(BraceArgument(c.text), c.expected) << c.text;
}

// Leading blanks, a sign and the hex prefixes "$", "x", "X", "0x" and "0X" are accepted, and the
// sign comes before the prefix, so "-$10" gives -16. A trailing blank, a blank after the sign, or
// a prefix with no digits gives nullopt. So does any value outside int32, such as 2147483648 or
// 0x80000000.
TEST(IntegerTextTest, DecimalAndHexadecimalWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"12", 12},       {"  12", 12},         {"+7", 7},           {"-7", -7},
      {"$1F", 31},      {"x1f", 31},          {"X1F", 31},         {"0x1F", 31},
      {"0X1f", 31},     {"-$10", -16},        {"007", 7},          {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},             {"0x7FFFFFFF", INT32_MAX},
      {"2147483648", std::nullopt},           {"0x80000000", std::nullopt},
      {"99999999999999999999", std::nullopt}, {"", std::nullopt},  {"12 ", std::nullopt},
      {"1a", std::nullopt},                   {"0x", std::nullopt}, {"$", std::nullopt},
      {"- 1", std::nullopt},                  {"abc", std::nullopt}, {"0x1G", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIntegerText(c.text), c.expected) << c.text;
}

// CRLF, CR and LF each end one line, and a final break adds no empty line after it. "\n\r" is an
// LF followed by a CR, not one pair, so it gives two empty lines.
TEST(ScriptTextTest, SplitsAtEveryKindOfLineBreak) {
  EXPECT_EQ(SplitScriptText("a\r\nb\rc\nd"), (Fields{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitScriptText("a\n\nb\n"), (Fields{"a", "", "b"}));
  EXPECT_EQ(SplitScriptText("a\r\n\r\n"), (Fields{"a", ""}));
  EXPECT_EQ(SplitScriptText("\n"), (Fields{""}));
  EXPECT_EQ(SplitScriptText(""), (Fields{}));
  EXPECT_EQ(SplitScriptText("\n\r"), (Fields{"", ""}));
}

// TrimText removes control characters such as \x01 from both ends as well as blanks, and keeps the
// inner space. HasWildcards looks for * or ?.
TEST(ScriptTextTest, TrimRemovesControlCharactersAndHasWildcardsFindsPlaceholders) {
  EXPECT_EQ(TrimText("\t\r a b \x01\n"), "a b");
  EXPECT_EQ(TrimText(" \t "), "");
  EXPECT_TRUE(HasWildcards("*.fsh"));
  EXPECT_TRUE(HasWildcards("a?c"));
  EXPECT_FALSE(HasWildcards("data/x.fsh"));
}

}  // namespace
}  // namespace kovra
