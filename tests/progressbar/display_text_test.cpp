#include "progressbar/display_text.h"

#include <gtest/gtest.h>

namespace qvspbar {
namespace {

TEST(DisplayTextTest, EightBitTextsBecomeUtf8) {
  const std::pair<const char*, std::string> cases[] = {
      {"Loading files...", "Loading files..."},
      {"Caf\xc3\xa9", "Caf\xc3\xa9"},               // already UTF-8
      {"Caf\xe9", "Caf\xc3\xa9"},                   // Windows-1252
      {"\x80 5", "\xe2\x82\xac 5"},                 // the euro sign
      {"M\xfcller \x81", "M\xc3\xbcller \xc2\x81"},  // unassigned in Windows-1252: read as Latin-1
      {"", ""},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(DisplayText(text), shown) << text;
  EXPECT_EQ(DisplayText(nullptr), "");
}

}  // namespace
}  // namespace qvspbar
