// The conversions into UTF-8 that the JSON documents use.
#include "platform/utf8_text.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

TEST(Utf8TextTest, WellFormedUtf8Only) {
  struct Case {
    std::string text;
    bool utf8;
  };
  const Case cases[] = {
      {"plain", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", true},
      {"caf\xe9", false},           // Windows-1252
      {"\xc0\xaf", false},          // an overlong "/"
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xe2\x82", false},          // cut short
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
  };
  // Each text must be accepted exactly when it is marked true. Valid multi-byte sequences pass,
  // and anything malformed, overlong, surrogate, truncated or out of range is refused.
  for (const Case& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}

TEST(Utf8TextTest, Windows1252LosesOnlyItsUnassignedBytes) {
  struct Case {
    std::string text;
    std::string utf8;
    bool lossless;
  };
  const Case cases[] = {
      {"ball.fsh", "ball.fsh", true},
      {"caf\xe9 \x80 \x9f\xff", "caf\xc3\xa9 \xe2\x82\xac \xc5\xb8\xc3\xbf", true},
      {"a\x81" "b\x9d", "a\xef\xbf\xbd" "b\xef\xbf\xbd", false},
  };
  for (const Case& c : cases) {
    std::string utf8;
    // Returns whether every byte had a mapping. Bytes without one still produce output, the
    // sequence shown in the expected string, so the converted text always comes back whole.
    EXPECT_EQ(Utf8FromWindows1252(c.text, utf8), c.lossless) << c.text;
    EXPECT_EQ(utf8, c.utf8) << c.text;
  }
}

}  // namespace
}  // namespace kovra
