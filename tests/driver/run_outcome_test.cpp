// A run says what it did: the mistakes a new user makes while installing a
// mod, each with the exit code it ends with, the message that names it, the
// closing summary and what the game's archives and FAT hold afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "codec/refpack.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using ::testing::HasSubstr;
using test::ArchiveContents;
using test::ReadBytes;
using test::Text;
using test::WriteFile;

// An entry the game should hold afterwards with this text, or (nullopt)
// should not hold at all.
using Expected = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct TrialCase {
  const char* name;
  std::string script;             // written to s.txt and run when not empty
  std::vector<std::string> args;  // otherwise these (relative to the run's folder)
  int exitCode;
  std::vector<std::string> messages;  // each on the console, in this order
  std::string summary;                // the closing line; "" for none
  Expected entries;                   // in the game folder ("game") unless `folder` names another
  std::string folder = "game";
  bool winePrefix = true;             // false: $WINEPREFIX names a folder that does not exist
};

// The text as a Windows editor saves it as "Unicode": a byte-order mark
// (unless `mark` is false) and UTF-16 code units, little- or big-endian.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark = true) {
  std::string bytes;
  if (mark) bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

// The game holds data/x/file.ini, team1.txt and team2.txt in zdata_01.big;
// the mod folder holds the files a mod brings.
class RunOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "game");
    test::MakeGameFolder(dir / "game", {{1,
                                         {{"data/x/file.ini", Text("old ini")},
                                          {"team1.txt", Text("old team1")},
                                          {"team2.txt", Text("old team2")}}}});
    std::filesystem::create_directories(dir / "mod/ui");
    WriteFile(dir / "mod/team1.txt", std::string("new team1"));
    WriteFile(dir / "mod/team2.txt", std::string("new team2"));
    WriteFile(dir / "mod/new.ini", std::string("new ini"));
    WriteFile(dir / "mod/ui/menu_0.txt", std::string("menu zero"));
    WriteFile(dir / "mod/ui/menu_1.txt", std::string("menu one"));
    // A mod whose script names the files beside it, and a file the game
    // already holds as it is.
    for (const char* folder : {"kit", "kit2", "same"}) std::filesystem::create_directories(dir / folder);
    WriteFile(dir / "kit/install.txt", std::string("mountfs game\n-r team1.txt, $scriptfolder$team1.txt\n"));
    WriteFile(dir / "kit/team1.txt", std::string("new team1"));
    WriteFile(dir / "kit2/inc.txt", std::string("-r team2.txt, $scriptfolder$team2.txt\n"));
    WriteFile(dir / "kit2/team2.txt", std::string("new team2"));
    WriteFile(dir / "same/team1.txt", std::string("old team1"));
  }

  test::ProgramResult Run(const TrialCase& c) {
    std::vector<std::string> args = c.args;
    if (!c.script.empty()) {
      WriteFile(dir / "s.txt", c.script);
      args = {"s.txt"};
    }
    return test::RunKovra(dir.Path(), args, {"WINEPREFIX=" + (c.winePrefix ? prefix.Path() : prefix / "none")});
  }

  // Through the archives and the FAT: every expected entry's data (unpacked
  // when stored packed), every absent one gone from both, the FAT in line.
  void ExpectEntries(const std::string& folder, const Expected& entries) {
    std::map<std::string, std::vector<uint8_t>> held;
    for (const std::string& name : {test::ZdataName(1), test::ZdataName(2)}) {
      if (!std::filesystem::exists(folder + "/" + name)) continue;
      for (auto& [entry, data] : ArchiveContents(folder + "/" + name)) held[entry] = data;
    }
    TfifaFAT fat(folder + "/fifa.fat", "fifa10");
    fat.Load();
    for (const auto& [name, text] : entries) {
      SCOPED_TRACE(name);
      if (!text) {
        EXPECT_EQ(held.count(name), 0u);
        EXPECT_EQ(fat.FindByName(name), -1);
        continue;
      }
      ASSERT_EQ(held.count(name), 1u);
      const std::vector<uint8_t>& data = held[name];
      EXPECT_EQ(IsRefPackData(data) ? RefPackDecode(data) : data, Text(*text));
      EXPECT_NE(fat.FindByName(name), -1);
    }
    // The .bh files are written by runs that reach the engine; the game as
    // made here has none.
    test::ExpectIndexesMatch(folder, std::filesystem::exists(folder + "/zdata_01.bh"));
  }

  // Runs each case on a fresh game and checks its code, messages, summary and entries.
  void RunCases(const std::vector<TrialCase>& cases);

  test::TempDir dir, prefix;
};

std::string Skipped(const std::string& done, int skipped) {
  return "Done: " + done + "; " + std::to_string(skipped) + " skipped (see the warnings above)";
}

TEST_F(RunOutcomeTest, EachTrialCaseEndsWithItsCodeMessageAndFiles) {
  const std::vector<TrialCase> cases = {
      {"a typo leaves the game unmounted",
       "mountfss game\n-r team1.txt, mod/team1.txt\n",
       {},
       2,
       {"WARNING Unknown command 'mountfss' (s.txt, line 1); did you mean 'mountfs'?",
        "WARNING No file or FS mounted for this operation"},
       Skipped("nothing", 1),
       {{"team1.txt", "old team1"}}},
      {"a game folder variable the registry leaves empty",
       "mountfs $dir_fifa10$\n-r team1.txt, mod/team1.txt\n",
       {},
       2,
       {"WARNING $dir_fifa10$ has no value (s.txt, line 1): HKEY_LOCAL_MACHINE\\Software\\EA Sports\\FIFA 10\\"
        "Install Dir is empty; point it at the game with a set line or in the registry",
        "WARNING No file or FS mounted for this operation"},
       Skipped("nothing", 1),
       {{"team1.txt", "old team1"}}},
      {"a missing source among good lines",
       "mountfs game\n-r team1.txt, mod/team1.txt\n-a data/b.txt, mod/missing.txt\n",
       {},
       2,
       {"WARNING File not found: " + dir / "mod/missing.txt"},
       Skipped("1 replaced", 1),
       {{"team1.txt", "new team1"}, {"data/b.txt", std::nullopt}}},
      {"a name the game does not hold",
       "mountfs game\n-r nosuch.txt, mod/team1.txt\n-del team2.txt\n",
       {},
       2,
       {"WARNING Error replacing nosuch.txt: no such file found in bigs"},
       Skipped("1 deleted", 1),
       {{"nosuch.txt", std::nullopt}, {"team2.txt", std::nullopt}}},
      {"an unknown archive id",
       "mountfs game\n-a x.txt, mod/team1.txt, nosuchid\n",
       {},
       2,
       {"WARNING Invalid ID: nosuchid"},
       Skipped("nothing", 1),
       {{"x.txt", std::nullopt}}},
      {"the same entry changed twice",
       "mountfs game\n-r team1.txt, mod/team1.txt\n-ar team1.txt, mod/team2.txt\n",
       {},
       2,
       {"WARNING team1.txt already has a change in this run (s.txt, line 2); the later one (s.txt, line 3) is "
        "skipped"},
       Skipped("1 replaced", 1),
       {{"team1.txt", "new team1"}}},
      {"an unknown command word that begins with -",
       "mountfs game\n-rr team1.txt, mod/team1.txt\n",
       {},
       2,
       {"WARNING Unknown command '-rr' (s.txt, line 2); did you mean '-r'?"},
       Skipped("nothing", 1),
       {{"team1.txt", "old team1"}}},
      {"everything asked is done",
       "mountfs game\ngoto work\nwork\n-r team1.txt, mod/team1.txt\n-a data/new.txt|c, mod/new.ini\n"
       "-del team2.txt\n-e data/x/file.ini, out.ini\n",
       {},
       0,
       {},
       "Done: 1 replaced, 1 added, 1 deleted, 1 extracted",
       {{"team1.txt", "new team1"}, {"data/new.txt", "new ini"}, {"team2.txt", std::nullopt}}},
      {"a wildcard name keeps its folder part",
       "mountfs game\n-ar data/ui/menus/*|c, mod/ui/menu_*.txt\n",
       {},
       0,
       {},
       "Done: 2 added",
       {{"data/ui/menus/menu_0.txt", "menu zero"}, {"data/ui/menus/menu_1.txt", "menu one"}, {"menu_0.txt", std::nullopt}}},
      {"-r on a game folder uses the name given",
       "",
       {"-r", "game", "data/x/file.ini", "mod/new.ini"},
       0,
       {"-r data/x/file.ini, " + dir / "mod/new.ini"},
       "Done: 1 replaced",
       {{"data/x/file.ini", "new ini"}, {"new.ini", std::nullopt}}},
      {"-ar on a game folder without a name keeps the file's own",
       "",
       {"-ar", "game", "mod/new.ini", "-c"},
       0,
       {"-ar *|c, " + dir / "mod/new.ini"},
       "Done: 1 added",
       {{"new.ini", "new ini"}}},
      {"-createfs packs a whole folder tree",
       "",
       {"-createfs", "made", "mod"},
       0,
       {},
       "Done: 5 added",
       {{"team1.txt", "new team1"}, {"ui/menu_0.txt", "menu zero"}, {"ui/menu_1.txt", "menu one"}},
       "made"},
      {"-ld on an archive",
       "",
       {"-ld", "game/zdata_01.big"},
       2,
       {"WARNING -ld compares a game folder with its FAT, and " + dir / "game/zdata_01.big" +
        " is an archive, which has none: use -l to list it"},
       Skipped("nothing", 1),
       {{"team1.txt", "old team1"}}},
  };
  RunCases(cases);
}

// The second trial: scripts saved on Windows, paths relative to the script,
// lines that look like commands, missing folders, where each warning points,
// replacements that change nothing.
TEST_F(RunOutcomeTest, EachCaseOfTheSecondTrialEndsWithItsCodeMessageAndFiles) {
  const std::string install = "mountfs game\r\n-r team1.txt, mod/team1.txt\r\n";
  // Only the Linux build looks for drive letters in a Wine prefix.
#ifdef _WIN32
  const std::string kNoPrefixSaid = " not found (s.txt, line 1)";
#else
  const std::string kNoPrefixSaid =
      " not found (s.txt, line 1); drive C: is looked for in a Wine prefix, and there is none at " + prefix / "none";
#endif
  const std::vector<TrialCase> cases = {
      {"a UTF-16 script, little-endian", Utf16(install, false), {}, 0, {"s.txt is read as UTF-16 little-endian"},
       "Done: 1 replaced", {{"team1.txt", "new team1"}}},
      {"a UTF-16 script, big-endian", Utf16(install, true), {}, 0, {"s.txt is read as UTF-16 big-endian"},
       "Done: 1 replaced", {{"team1.txt", "new team1"}}},
      {"a UTF-8 script with a byte-order mark", "\xEF\xBB\xBF" + install, {}, 0,
       {"s.txt is read as UTF-8 with a byte-order mark"}, "Done: 1 replaced", {{"team1.txt", "new team1"}}},
      {"UTF-16 without its mark is refused", Utf16(install, false, false), {}, 1,
       {"FATAL " + dir / "s.txt" + " is no text file that can be run: it holds zero bytes"}, "",
       {{"team1.txt", "old team1"}}},
      {"a line that looks like a command is no label", "mountfs game\nreplace team1.txt, mod/team1.txt\n", {}, 2,
       {"WARNING Unknown command 'replace' (s.txt, line 2)"}, Skipped("nothing", 1), {{"team1.txt", "old team1"}}},
      {"a label with fields that a goto names", "goto start, here\nstart, here\n" + install, {}, 0, {},
       "Done: 1 replaced", {{"team1.txt", "new team1"}}},
      {"a relative source is taken from the current folder", "mountfs game\n-r team1.txt, team1.txt\n", {}, 2,
       {"WARNING File not found: " + dir / "team1.txt" + " (s.txt, line 2); a relative path is taken from the "
        "current folder, " + dir / "" + " ($scriptfolder$ names the script's own folder, " + dir / "" + ")"},
       Skipped("nothing", 1), {{"team1.txt", "old team1"}}},
      {"$scriptfolder$ is the script's folder", "", {"kit/install.txt"}, 0, {}, "Done: 1 replaced",
       {{"team1.txt", "new team1"}}},
      {"an included file's $scriptfolder$ is its own", "mountfs game\ninclude kit2/inc.txt\n", {}, 0, {},
       "Done: 1 replaced", {{"team2.txt", "new team2"}}},
      {"mountfs of a missing folder", "mountfs nogame\n-r team1.txt, mod/team1.txt\n", {}, 2,
       {"WARNING mountfs: folder " + dir / "nogame/" + " not found (s.txt, line 1)",
        "WARNING Error replacing 'team1.txt': no game file system is mounted (s.txt, line 2)"},
       Skipped("nothing", 1), {{"team1.txt", "old team1"}}},
      {"mountbig through a drive letter without a Wine prefix",
       "mountbig C:\\mods\\a.big, A\n-a x.txt, mod/team1.txt, A\n", {}, 2,
       {"WARNING mountbig: ", kNoPrefixSaid, "WARNING Invalid ID: A (s.txt, line 2)"},
       Skipped("nothing", 1), {{"x.txt", std::nullopt}}, "game", false},
      {"the engine's warning names the line", "mountfs game\n-del nosuch.txt\n", {}, 2,
       {"WARNING Error deleting 'nosuch.txt': no such file found in bigs (s.txt, line 2)"}, Skipped("nothing", 1),
       {{"team1.txt", "old team1"}}},
      {"a replacement with the same bytes writes nothing", "mountfs game\n-r team1.txt, same/team1.txt\n", {}, 0,
       {"Unchanged (same bytes, nothing written): team1.txt"}, "Done: 1 unchanged", {{"team1.txt", "old team1"}}},
  };
  RunCases(cases);
}

void RunOutcomeTest::RunCases(const std::vector<TrialCase>& cases) {
  for (const TrialCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same game.
    std::filesystem::remove_all(dir / "game");
    std::filesystem::remove_all(dir / "made");
    SetUp();
    test::ProgramResult r = Run(c);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    size_t at = 0;
    for (const std::string& message : c.messages) {
      const size_t found = r.out.find(message, at);
      EXPECT_NE(found, std::string::npos) << message << "\n" << r.out;
      if (found != std::string::npos) at = found;
    }
    // The summary closes the run's own lines, just before the statistics.
    const std::string log = test::ReadText(dir / "kovra0.log");
    if (c.summary.empty()) {
      EXPECT_THAT(log, ::testing::Not(HasSubstr("Done: "))) << log;
    } else {
      EXPECT_THAT(log, HasSubstr(KOVRA_LINE_END + c.summary + KOVRA_LINE_END KOVRA_LINE_END "Statisics " KOVRA_LINE_END)) << log;
      EXPECT_THAT(r.out, HasSubstr(KOVRA_LINE_END + c.summary + KOVRA_LINE_END));
    }
    ExpectEntries(dir / c.folder, c.entries);
  }
}

// -e unpacks and makes folders as -depackfs does; without -create_paths an
// entry's folders become "[slash]" in one flat name.
TEST_F(RunOutcomeTest, ExtractTakesTheUnpackOptions) {
  WriteFile(dir / "s.txt", "mountfs game\n-r data/x/file.ini|c, mod/new.ini\n");
  ASSERT_EQ(test::RunKovra(dir.Path(), {"s.txt"}, {"WINEPREFIX=" + prefix.Path()}).exitCode, 0);

  test::ProgramResult r = test::RunKovra(
      dir.Path(), {"-e", "game", "data/x/file.ini", "out/", "-decompress", "-create_paths"}, {"WINEPREFIX=" + prefix.Path()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(ReadBytes(dir / "out/data/x/file.ini"), Text("new ini"));

  r = test::RunKovra(dir.Path(), {"-e", "game", "data/x/file.ini", "flat/"}, {"WINEPREFIX=" + prefix.Path()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(IsRefPackData(ReadBytes(dir / "flat/data[slash]x[slash]file.ini")));
}

// Unpacking a game folder takes the same options as unpacking one archive.
TEST_F(RunOutcomeTest, DepackfsMakesFoldersAndUnpacksWhenAsked) {
  WriteFile(dir / "s.txt", "mountfs game\n-r data/x/file.ini|c, mod/new.ini\n");
  ASSERT_EQ(test::RunKovra(dir.Path(), {"s.txt"}, {"WINEPREFIX=" + prefix.Path()}).exitCode, 0);
  ASSERT_TRUE(IsRefPackData(ArchiveContents(dir / "game/zdata_01.big")["data/x/file.ini"]));

  test::ProgramResult r = test::RunKovra(dir.Path(), {"-depackfs", "game", "out", "-create_paths", "-decompress"},
                                         {"WINEPREFIX=" + prefix.Path()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(ReadBytes(dir / "out/data/x/file.ini"), Text("new ini"));
  EXPECT_EQ(ReadBytes(dir / "out/team1.txt"), Text("old team1"));
  EXPECT_THAT(r.out, HasSubstr("Done: 3 extracted" KOVRA_LINE_END));

  r = test::RunKovra(dir.Path(), {"-depackfs", "game", "flat"}, {"WINEPREFIX=" + prefix.Path()});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_TRUE(IsRefPackData(ReadBytes(dir / "flat/data[slash]x[slash]file.ini")));
}

}  // namespace
}  // namespace kovra
