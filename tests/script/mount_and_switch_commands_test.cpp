/*
 * Tests mountfs, the archive declarations mountbig and createbig, and the switches disablebh,
 * fshhashing, gametype and progressbar. Each test runs lines through a CapturingParser and checks
 * the events and the parser fields the commands set: fsRoot, mounts, bhEnabled, fshMode and
 * fshHash, gameType, and the $_SHOWPROGRESS$ variable. The FSH group modes are also followed into
 * recorded tasks, to show when a hash is drawn and when it is shared.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "script/scnparser.h"
#include "script_test_support.h"

namespace kovra {
namespace {

using test::CapturingParser;
using test::WriteFile;
using Lines = std::vector<std::string>;

// One line per declaration: file, id, and whether createbig (1) or mountbig (0) declared it.
Lines Describe(const TBigMountArray& mounts) {
  Lines out;
  for (const TBigMount& m : mounts) out.push_back(m.fileName + " | " + m.bigId + " | " + std::to_string(m.create));
  return out;
}

TEST(MountCommandsTest, MountFsIsSetOnceAndAlwaysEndsWithADelimiter) {
  test::TempDir dir;
  CapturingParser p;
  // The missing folder only warns: fsRoot is still set, with "/" and a final delimiter. The second
  // mountfs is refused because a file system is already mounted.
  EXPECT_EQ(p.Run({"mountfs|07 " + dir.Path() + "\\game", "mountfs " + dir.Path()}),
            (Lines{"WARNING mountfs: folder " + dir / "game/" + " not found", "WARNING FS already mounted"}));
  // The folder need not exist: the engine finds out what is there.
  EXPECT_EQ(p.parser.fsRoot, dir / "game/");

  CapturingParser empty;
  // A folder variable the registry did not fill.
  EXPECT_EQ(empty.Run({"set $dir$, string{}", "mountfs $dir$"}),
            (Lines{"WARNING mountfs needs the game folder; nothing was mounted"}));
  EXPECT_EQ(empty.parser.fsRoot, "");
}

TEST(MountCommandsTest, LooseArchivesAreDeclaredOncePerFileAndId) {
  test::TempDir dir;
  const std::string a = dir / "a.big", b = dir / "b.big", c = dir / "c.big";
  WriteFile(a, std::string("BIGF"));
  WriteFile(b, std::string("BIGF"));
#ifdef _WIN32
  const std::string upperA = dir / "A.BIG";  // the file system ignores letter case itself
#else
  const std::string upperA = a;  // found whatever its letter case, and named as it is on the disk
#endif
  struct Case {
    const char* name;
    Lines script;
    Lines events;
    Lines mounts;
  } cases[] = {
      {"the same archive twice", {"mountbig " + a + ", A", "mountbig " + a + ", A"},
       {"WARNING " + a + " was mounted earlier as A", "WARNING BigID 'A' was used earlier for " + a},
       {a + " | A | 0"}},
      {"another archive under a used id", {"mountbig " + a + ", A", "mountbig " + b + ", A"},
       {"WARNING BigID 'A' was used earlier for " + a}, {a + " | A | 0"}},
      {"the same archive under another id", {"mountbig " + a + ", A", "mountbig " + a + ", B"},
       {"WARNING " + a + " was mounted earlier as A"}, {a + " | A | 0"}},
      {"the empty id is an id too", {"mountbig " + a, "createbig " + c},
       {"WARNING BigID '' was used earlier for " + a}, {a + " |  | 0"}},
      {"mountbig needs the file", {"mountbig " + dir / "none.big, X", "mountbig " + dir.Path() + ", X"},
       {"WARNING mountbig: " + dir / "none.big not found", "WARNING mountbig: " + dir.Folder() + " not found"}, {}},
      {"createbig refuses an existing file", {"createbig " + a + ", X"}, {"WARNING " + a + " already exists"}, {}},
      {"paths written on Windows", {"mountbig " + dir.Path() + "\\A.BIG, A", "createbig " + dir.Path() + "\\sub\\..\\New.big, N"},
       {}, {upperA + " | A | 0", dir / "New.big | N | 1"}},
  };
  for (const Case& c : cases) {
    CapturingParser p;
    EXPECT_EQ(p.Run(c.script), c.events) << c.name;
    EXPECT_EQ(Describe(p.parser.mounts), c.mounts) << c.name;
  }
}

TEST(SwitchCommandsTest, DisableBhAsWordOrWholeLine) {
  for (const char* line : {"disablebh", "disablebh now"}) {
    CapturingParser p;
    // The line is accepted with or without a word after the command.
    EXPECT_EQ(p.Run({line}), (Lines{"NOTE .bh files disabled"})) << line;
    EXPECT_FALSE(p.parser.bhEnabled) << line;
  }
}

TEST(SwitchCommandsTest, FshHashingSetsTheMode) {
  struct Case {
    const char* mode;
    uint8_t expected;
    bool known;
  } cases[] = {{"off", fshOff, true},
               {"retrieve_only", fshRetrieveOnly, true},
               {"retrieve_and_random", fshRetrieveAndRandom, true},
               {"random_only", fshRandomOnly, true},
               {"group_random_only", fshGroupRandomOnly, true},
               {"group_retrieve_and_random", fshGroupRetrieveAndRandom, true},
               {"OFF", 2, false},
               {"random", 2, false}};
  for (const Case& c : cases) {
    CapturingParser p;
    const Lines said = c.known ? Lines{}
                               : Lines{std::string("WARNING Unknown FSH hashing mode '") + c.mode +
                                       "'; the mode stays as it was"};
    EXPECT_EQ(p.Run({std::string("fshhashing ") + c.mode}), said) << c.mode;
    EXPECT_EQ(p.parser.fshMode, c.expected) << c.mode;
    // Only the group modes make a hash; the others leave it alone.
    EXPECT_EQ(p.parser.fshHash.empty(), c.expected < fshGroupRandomOnly) << c.mode;
  }
}

TEST(SwitchCommandsTest, GroupModesShareOneHashUntilTheNextSetting) {
  test::TempDir dir;
  WriteFile(dir / "x.fsh", std::string("x"));
  const std::string source = dir / "x.fsh";
  CapturingParser p;
  // "before" is recorded before any group mode is set, and "four" after fshhash replaces the drawn
  // hash.
  p.Run({"mountfs " + dir.Path(), "-a before, " + source, "fshhashing group_random_only", "-a one, " + source,
         "-a two, " + source, "fshhashing group_retrieve_and_random", "-a three, " + source, "fshhash mine",
         "-a four, " + source});
  const TTaskArray& t = p.parser.tasks;
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].fshHash, "");
  EXPECT_EQ(t[1].fshMode, fshGroupRandomOnly);
  // A drawn hash is "0x" followed by 8 more characters, 10 in all.
  EXPECT_EQ(t[1].fshHash.size(), 10u);
  EXPECT_EQ(t[1].fshHash.substr(0, 2), "0x");
  // Tasks recorded under the same setting share its hash.
  EXPECT_EQ(t[2].fshHash, t[1].fshHash);
  EXPECT_EQ(t[3].fshMode, fshGroupRetrieveAndRandom);
  EXPECT_EQ(t[3].fshHash.size(), 10u);
  // Setting a group mode again draws a new hash.
  EXPECT_NE(t[3].fshHash, t[1].fshHash);
  EXPECT_EQ(t[4].fshMode, fshGroupRetrieveAndRandom);
  // fshhash replaces the hash without changing the mode.
  EXPECT_EQ(t[4].fshHash, "mine");
}

TEST(SwitchCommandsTest, GameTypeFallsBackToTheDefaultGame) {
  CapturingParser p;
  // Each game has a title and an id, and gametype takes the id.
  p.parser.games = {TGame{"FIFA 08", "fifa08", "", {}, "fifa.fat"}, TGame{"FIFA 10", "fifa10", "", {}, "fifa.fat"}};
  p.parser.defaultGame = p.parser.gameType = "fifa10";
  EXPECT_EQ(p.Run({"gametype fifa08"}), (Lines{"NOTE Game type is set to FIFA 08"}));
  EXPECT_EQ(p.parser.gameType, "fifa08");
  // An unknown id gives a warning and falls back to defaultGame; the type does not stay at fifa08.
  EXPECT_EQ(p.Run({"gametype fifa99"}),
            (Lines{"WARNING Missing game info for 'fifa99'. Using default game type: fifa10"}));
  EXPECT_EQ(p.parser.gameType, "fifa10");
  EXPECT_EQ(p.parser.CurrentGame().title, "FIFA 10");
}

TEST(SwitchCommandsTest, ProgressBarSetsOnlyTheVariable) {
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {{"on", "1"}, {"1", "1"}, {"ON", "0"}, {"off", "0"}, {"yes", "0"}};
  for (const Case& c : cases) {
    CapturingParser p;
    const bool on = std::string(c.expected) == "1";
    EXPECT_EQ(p.Run({std::string("progressbar ") + c.value}),
              (Lines{on ? "NOTE Progress bar turned on" : "NOTE Progress bar turned off"}))
        << c.value;
    // The setting is read back through variable expansion, as "1" or "0".
    EXPECT_EQ(p.parser.ExpandVariables("$_SHOWPROGRESS$"), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace kovra
