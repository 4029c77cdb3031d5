// Which kept run changed each entry: the entry records of every run, run
// numbers that are never given twice, -owners, and the notes of a run that
// overrides an earlier one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/big_archive.h"
#include "platform/system_text.h"
#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"

namespace kovra {
namespace {

using test::Bytes;
using test::ReadBytes;
using test::ReadText;
using test::Take;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Three mods that overlap: the second replaces one entry of the first, the
// third one of the second, and adds one.
class OwnersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    test::MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)}}},
                                         {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(900, 5)}}}});
    for (int n = 1; n <= 6; ++n) WriteFile(work / ("mod/m" + std::to_string(n)), Bytes(1000 + 700 * n, 20 + n));
    WriteFile(work / "first.txt", "mountfs game\r\n-r a1.txt, mod\\m1\r\n-r a2.txt, mod\\m2\r\n");
    WriteFile(work / "second.txt", "mountfs game\r\n-r a2.txt, mod\\m3\r\n-r b1.txt, mod\\m4\r\n");
    WriteFile(work / "third.txt", "mountfs game\r\n-r b1.txt, mod\\m5\r\n-a|1 new.txt, mod\\m6\r\n");
    WriteFile(work / "fourth.txt", "mountfs game\r\n-r a1.txt, mod\\m2\r\n-del new.txt\r\n-r b2.txt, mod\\m3\r\n");
  }

  test::ProgramResult Kovra(std::vector<std::string> args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  // The lines -owners gives for one entry, from its line to the next entry's.
  std::string OwnerOf(const std::string& listing, const std::string& entry) {
    const size_t at = listing.find("    " + entry + ":");
    if (at == std::string::npos) return "";
    size_t end = at + 1;
    while ((end = listing.find('\n', end)) != std::string::npos && listing.compare(end + 1, 8, "        ") == 0) ++end;
    return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  // The lines -history gives for one record.
  std::string RecordOf(const std::string& listing, const std::string& record) {
    const size_t at = listing.rfind("\n" + record + "  ") != std::string::npos ? listing.rfind("\n" + record + "  ") + 1
                      : listing.rfind(record + "  ", 0) == 0                 ? 0
                                                                           : std::string::npos;
    if (at == std::string::npos) return "";
    size_t end = at;
    while ((end = listing.find('\n', end)) != std::string::npos && listing.compare(end + 1, 4, "    ") == 0) ++end;
    return listing.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  void InstallThree() {
    for (const char* script : {"first.txt", "second.txt", "third.txt"}) {
      ASSERT_EQ(Kovra({script}).exitCode, 0) << script << Log();
    }
  }

  TempDir work;
};

TEST_F(OwnersTest, ThreeModsEachEntryNamesItsRunAndTheRunsItOverrode) {
  ASSERT_EQ(Kovra({"first.txt"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), Not(HasSubstr("overrides")));
  ASSERT_EQ(Kovra({"second.txt"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("a2.txt was changed by run 1 (" + work / "first.txt" + "); this run overrides it"));
  EXPECT_THAT(Log(), HasSubstr("Done: 2 replaced; 1 overrides an earlier run"));
  ASSERT_EQ(Kovra({"third.txt"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("b1.txt was changed by run 2 (" + work / "second.txt" + "); this run overrides it"));
  EXPECT_THAT(Log(), HasSubstr("1 added; 1 overrides an earlier run"));

  auto owners = Kovra({"-owners", "game"});
  ASSERT_EQ(owners.exitCode, 0) << owners.out;
  struct Expected {
    const char* entry;
    const char* last;
    const char* overrode;  // "" for none
  };
  const Expected table[] = {
      {"a1.txt", "replaced by run 1 (", ""},
      {"a2.txt", "replaced by run 2 (", "overrode run 1 (replaced)"},
      {"b1.txt", "replaced by run 3 (", "overrode run 2 (replaced)"},
      {"new.txt", "added by run 3 (", ""},
  };
  for (const Expected& expected : table) {
    const std::string lines = OwnerOf(owners.out, expected.entry);
    EXPECT_THAT(lines, HasSubstr(expected.last)) << expected.entry << "\n" << owners.out;
    if (*expected.overrode) {
      EXPECT_THAT(lines, HasSubstr(expected.overrode)) << expected.entry << "\n" << owners.out;
    } else {
      EXPECT_THAT(lines, Not(HasSubstr("overrode"))) << expected.entry;
    }
    EXPECT_THAT(lines, Not(HasSubstr("outside"))) << expected.entry;
  }
  EXPECT_THAT(owners.out, HasSubstr("4 entries of "));
  EXPECT_THAT(owners.out, HasSubstr("0 changed outside kovra"));
  // -history says what each run did to entries and what it is now.
  auto history = Kovra({"-history", "game"});
  ASSERT_EQ(history.exitCode, 0) << history.out;
  EXPECT_THAT(RecordOf(history.out, "3"), HasSubstr(std::string("entries: 1 added, 1 replaced") + KOVRA_LINE_END "    state: installed"));
  EXPECT_THAT(RecordOf(history.out, "2"), HasSubstr(std::string("entries: 2 replaced") + KOVRA_LINE_END "    state: partly overridden by run 3 (1 entry)"));
  EXPECT_THAT(RecordOf(history.out, "1"), HasSubstr("state: partly overridden by run 2 (1 entry)"));

  // An archive and a mask narrow the list.
  auto narrowed = Kovra({"-owners", work / "game/zdata_01.big", "a*"});
  EXPECT_THAT(narrowed.out, HasSubstr("a2.txt:"));
  EXPECT_THAT(narrowed.out, Not(HasSubstr("new.txt:")));
  EXPECT_THAT(narrowed.out, Not(HasSubstr("b1.txt:")));

  // A fourth mod's preview names what it would take over and changes nothing.
  const test::Snapshot installed = Take(work / "game", true);
  auto preview = Kovra({"fourth.txt", "-preview"});
  ASSERT_EQ(preview.exitCode, 0) << Log();
  const std::string log = Log();
  const size_t section = log.find("entries this run would take over");
  ASSERT_NE(section, std::string::npos) << log;
  EXPECT_THAT(log.substr(section), HasSubstr("a1.txt was changed by run 1"));
  EXPECT_THAT(log.substr(section), HasSubstr("new.txt was changed by run 3"));
  EXPECT_THAT(log.substr(section), Not(HasSubstr("b2.txt was changed")));
  EXPECT_THAT(log, HasSubstr("; 2 override earlier runs"));
  EXPECT_EQ(test::Differences(Take(work / "game", true), installed), "");
}

// A run number names one run for good: after -undo and -history -clear the
// next run still gets a new one.
TEST_F(OwnersTest, RunNumbersAreNeverGivenTwice) {
  InstallThree();
  ASSERT_EQ(Kovra({"-undo", "game"}).exitCode, 0) << Log();
  ASSERT_EQ(Kovra({"third.txt"}).exitCode, 0) << Log();
  EXPECT_THAT(Kovra({"-owners", "game"}).out, HasSubstr("added by run 4 ("));
  ASSERT_EQ(Kovra({"-history", "game", "-clear"}).exitCode, 0) << Log();
  EXPECT_THAT(Kovra({"-owners", "game"}).out, HasSubstr("No entry of "));
  ASSERT_EQ(Kovra({"first.txt"}).exitCode, 0) << Log();
  auto listed = Kovra({"-history", "game"});
  EXPECT_THAT(listed.out, HasSubstr("\n5  ")) << listed.out;
  EXPECT_THAT(listed.out, Not(HasSubstr("\n1  "))) << listed.out;
}

// What changed an entry since its run - a hand edit, a run kept out of the
// history - is named; the run's record still says what it left.
TEST_F(OwnersTest, ChangesOutsideKovraAreNamed) {
  InstallThree();
  WriteFile(work / "off.xml", "<?xml version=\"1.0\"?><xmlconfig><history><runs>0</runs></history></xmlconfig>");
  WriteFile(work / "unkept.txt", "mountfs game\r\n-r a1.txt, mod\\m6\r\n");
  ASSERT_EQ(Kovra({"unkept.txt", "-config=off.xml"}).exitCode, 0) << Log();
  {
    TfifaBIG big(work / "game/zdata_02.big", "fifa10");
    big.Open();
    const TBigEntry entry = big.Entries[static_cast<size_t>(big.FindEntry("b1.txt"))];
    big.Stream.reset();
    std::vector<uint8_t> bytes = ReadBytes(work / "game/zdata_02.big");
    bytes[entry.Offset + 3] ^= 0xFF;
    WriteFile(work / "game/zdata_02.big", bytes);
  }
  auto owners = Kovra({"-owners", "game"});
  ASSERT_EQ(owners.exitCode, 0) << owners.out;
  EXPECT_THAT(OwnerOf(owners.out, "a1.txt"), HasSubstr("changed outside kovra"));
  EXPECT_THAT(OwnerOf(owners.out, "b1.txt"), HasSubstr("changed outside kovra"));
  EXPECT_THAT(OwnerOf(owners.out, "a2.txt"), Not(HasSubstr("outside")));
  EXPECT_THAT(owners.out, HasSubstr("2 changed outside kovra"));
  auto history = Kovra({"-history", "game"});
  EXPECT_THAT(RecordOf(history.out, "1"), HasSubstr("state: partly overridden by run 2 (1 entry); changed outside kovra (1 entry)"));
  EXPECT_THAT(RecordOf(history.out, "3"), HasSubstr("state: changed outside kovra (1 entry)"));
  // Overriding an entry changed since is no collision with its old run.
  WriteFile(work / "again.txt", "mountfs game\r\n-r b1.txt, mod\\m1\r\n");
  ASSERT_EQ(Kovra({"again.txt"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), Not(HasSubstr("overrides")));
}

}  // namespace
}  // namespace kovra
