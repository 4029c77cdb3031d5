/*
 * Checks WineRegistry against files written in Wine's format: system.reg for the local machine
 * root and user.reg for the current user root. SetUp writes both files before each test. Each test
 * then builds a WineRegistry on the folder and asks ReadString for one value at a time, and
 * nullopt stands for no string value found.
 */
#include <gtest/gtest.h>

#include "platform/wine_registry.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

// Short names for the two roots, used in the tables below.
constexpr RegistryRoot HKLM = RegistryRoot::LocalMachine;
constexpr RegistryRoot HKCU = RegistryRoot::CurrentUser;

// Registry files as Wine writes them (keys and strings escaped).
class WineRegistryTest : public ::testing::Test {
 protected:
  // system.reg covers escaped backslashes and quotes, \x and octal escapes, and the types dword,
  // str(2), str(7) and a hex value continued on a second line. It also has a default value "@", a
  // key that exists both natively and under Wow6432Node, and a key name with an escaped bracket.
  void SetUp() override {
    test::WriteFile(dir / "system.reg", std::string(R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Wow6432Node\\EA Sports\\FIFA 10] 1600000000
#time=1d6a2b3c4d5e6f7
"Install Dir"="C:\\Program Files\\EA Sports\\FIFA 10"
"Quote"="say \"hi\"\tnow"
"Unicode"="caf\xe9 \x4e2d1 \101"
"Dword"=dword:00000001
"Expand"=str(2):"%ProgramFiles%\\x"
"Multi"=str(7):"a\0b\0"
"Hex"=hex:01,02,\
  03
@="default value"

[Software\\Direct] 1600000000
"Name"="direct"

[Software\\Wow6432Node\\Both] 1
"Name"="redirected"

[Software\\Both] 1
"Other"="native"

[Key\\With\]Bracket] 1
"a"="b"
)"));
    // user.reg uses CRLF line ends and has no comment line after its header.
    test::WriteFile(dir / "user.reg", std::string("WINE REGISTRY Version 2\r\n\r\n[Software\\\\EA Sports\\\\FIFA 10] 1\r\n"
                                                  "\"Install Dir\"=\"user value\"\r\n"));
  }
  test::TempDir dir;
};

// Key and value names match in any case. Leading, trailing and doubled backslashes in the key are
// ignored. A key named without Wow6432Node is found there, and escaped characters come back as
// UTF-8. str(2) is returned unexpanded, and an empty name reads the "@" value. dword, str(7) and
// hex values give nullopt, and HKCU does not see HKLM's keys.
TEST_F(WineRegistryTest, ReadsStringValuesIgnoringCase) {
  WineRegistry registry(dir.Path());
  struct Case {
    RegistryRoot root;
    const char* key;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {HKLM, "Software\\EA Sports\\FIFA 10", "Install Dir", "C:\\Program Files\\EA Sports\\FIFA 10"},
      {HKLM, "SOFTWARE\\ea sports\\fifa 10", "INSTALL DIR", "C:\\Program Files\\EA Sports\\FIFA 10"},
      {HKLM, "\\Software\\\\EA Sports\\FIFA 10\\", "Install Dir", "C:\\Program Files\\EA Sports\\FIFA 10"},
      {HKLM, "Software\\Wow6432Node\\EA Sports\\FIFA 10", "Install Dir", "C:\\Program Files\\EA Sports\\FIFA 10"},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Quote", "say \"hi\"\tnow"},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Unicode", "caf\xc3\xa9 \xe4\xb8\xad" "1 A"},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Expand", "%ProgramFiles%\\x"},
      {HKLM, "Software\\EA Sports\\FIFA 10", "", "default value"},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Dword", std::nullopt},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Multi", std::nullopt},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Hex", std::nullopt},
      {HKLM, "Software\\EA Sports\\FIFA 10", "Missing", std::nullopt},
      {HKLM, "Software\\EA Sports\\FIFA 11", "Install Dir", std::nullopt},
      {HKLM, "Software\\Direct", "name", "direct"},
      // A key that exists natively is not looked up in the 32-bit place.
      {HKLM, "Software\\Both", "Name", std::nullopt},
      {HKLM, "Software\\Both", "Other", "native"},
      {HKLM, "Key\\With]Bracket", "a", "b"},
      {HKCU, "Software\\EA Sports\\FIFA 10", "Install Dir", "user value"},
      {HKCU, "Software\\Direct", "Name", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(registry.ReadString(c.root, c.key, c.name), c.expected) << c.key << ":" << c.name;
}

// A folder without registry files gives nullopt. Removing user.reg before the registry is built
// empties only HKCU, and system.reg is still read.
TEST_F(WineRegistryTest, AMissingPrefixOrFileHasNoValues) {
  EXPECT_EQ(WineRegistry(dir / "none").ReadString(HKLM, "Software\\Direct", "Name"), std::nullopt);
  std::remove((dir / "user.reg").c_str());
  WineRegistry registry(dir.Path());
  EXPECT_EQ(registry.ReadString(HKCU, "Software\\EA Sports\\FIFA 10", "Install Dir"), std::nullopt);
  EXPECT_EQ(registry.ReadString(HKLM, "Software\\Direct", "Name"), "direct");
}

// The header without its closing bracket is skipped together with the value under it. In
// Software\Ok the line with an unterminated name and the line with an unterminated value are
// skipped, but the well-formed "b" after them is still read.
TEST_F(WineRegistryTest, DamagedLinesAreSkipped) {
  test::WriteFile(dir / "system.reg", std::string("[Software\\\\Cut\n\"a\"=\"b\"\n[Software\\\\Ok] 1\n"
                                                  "\"unterminated=\"x\"\n\"a\"=\"no end\n\"b\"=\"fine\"\n"));
  WineRegistry registry(dir.Path());
  EXPECT_EQ(registry.ReadString(HKLM, "Software\\Cut", "a"), std::nullopt);
  EXPECT_EQ(registry.ReadString(HKLM, "Software\\Ok", "a"), std::nullopt);
  EXPECT_EQ(registry.ReadString(HKLM, "Software\\Ok", "b"), "fine");
}

}  // namespace
}  // namespace kovra
