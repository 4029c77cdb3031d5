/*
 * Table-driven checks of ConsoleSafeText. With false, every control character is written as \xNN,
 * line breaks and tabs included; with true, CR, LF and tab are kept as they are. C0 controls, DEL
 * and C1 controls are escaped, whether C1 comes as a two-byte UTF-8 sequence or as a single byte.
 * UTF-8 and 8-bit letters pass unchanged, and in a cut sequence only the trailing 0x82 byte is
 * escaped.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/console.h"

namespace kovra {
namespace {

struct EscapeCase {
  std::string label;
  std::string text;
  std::string line;      // as one line of text from a file
  std::string program;   // as text the program formats, line breaks kept
};

// Prints only the label, so failure output stays readable and shows no raw control bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.label; }

class ConsoleSafeTextTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(ConsoleSafeTextTest, EscapesOnlyControls) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(ConsoleSafeText(c.text, false), c.line);
  EXPECT_EQ(ConsoleSafeText(c.text, true), c.program);
}

// The case label becomes the test name, so each label must be unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleSafeTextTest,
    ::testing::Values(
        EscapeCase{"Plain", "data/ball.fsh C:\\mods", "data/ball.fsh C:\\mods", "data/ball.fsh C:\\mods"},
        EscapeCase{"TerminalSequences", "a\x1b[2Jb\x07", "a\\x1b[2Jb\\x07", "a\\x1b[2Jb\\x07"},
        EscapeCase{"LineBreaks", "a\r\nb\tc", "a\\x0d\\x0ab\\x09c", "a\r\nb\tc"},
        EscapeCase{"ZeroAndDelete", std::string("a\0b\x7f", 4), "a\\x00b\\x7f", "a\\x00b\\x7f"},
        EscapeCase{"Utf8Letters", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae",
                   "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        EscapeCase{"Utf8C1Controls", "x\xc2\x9b" "6n\xc2\x85", "x\\xc2\\x9b6n\\xc2\\x85", "x\\xc2\\x9b6n\\xc2\\x85"},
        EscapeCase{"EightBitC1Controls", "x\x9b" "6n\x85", "x\\x9b6n\\x85", "x\\x9b6n\\x85"},
        EscapeCase{"EightBitLetters", "Gr\xfc\xdf\xe9", "Gr\xfc\xdf\xe9", "Gr\xfc\xdf\xe9"},
        EscapeCase{"CutUtf8Sequence", "a\xe2\x82", "a\xe2\\x82", "a\xe2\\x82"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return info.param.label; });

}  // namespace
}  // namespace kovra
