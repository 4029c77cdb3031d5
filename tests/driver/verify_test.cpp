// -verify: a folder checked without changing it - its archives, its FAT and
// .bh files against what the repair writes, the entries of its kept runs -
// with exit code 0 when all agree, 2 for entries changed outside kovra, 1
// for an unsound archive or index and for a run cut short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archive/big_archive.h"
#include "platform/byte_order.h"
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

class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    test::MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)}}},
                                         {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(900, 5)}}}});
    for (int n = 1; n <= 3; ++n) WriteFile(work / ("mod/m" + std::to_string(n)), Bytes(1000 + 700 * n, 20 + n));
    WriteFile(work / "first.txt", "mountfs game\r\n-r a1.txt, mod\\m1\r\n-r b1.txt, mod\\m2\r\n");
    WriteFile(work / "second.txt", "mountfs game\r\n-r b1.txt, mod\\m3\r\n-a|1 new.txt, mod\\m1\r\n");
    for (const char* script : {"first.txt", "second.txt"}) {
      EXPECT_EQ(Kovra({script}).exitCode, 0) << script << Log();
    }
  }

  test::ProgramResult Kovra(std::vector<std::string> args, std::vector<std::string> env = {}) {
    env.push_back("WINEPREFIX=" + work.Path());
    return test::RunKovra(work.Path(), args, env);
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  // Flips one byte of a file in place.
  void Flip(const std::string& path, size_t at) {
    std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_LT(at, bytes.size()) << path;
    bytes[at] ^= 0xFF;
    WriteFile(path, bytes);
  }

  TempDir work;
};

TEST_F(VerifyTest, AFolderAfterInstallsAgrees) {
  const test::Snapshot before = Take(work / "game", true);
  for (const std::string& target : {work / "game", work / "game/zdata_02.big"}) {
    auto verify = Kovra({"-verify", target});
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    EXPECT_THAT(verify.out, HasSubstr("2 archives, fifa.fat, 2 .bh files, 3 entries of 2 kept runs: all agree"));
  }
  EXPECT_EQ(test::Differences(Take(work / "game", true), before), "");
}

// A hand edit and a run kept out of the history leave the indexes sound:
// only the entries differ.
TEST_F(VerifyTest, EntriesChangedOutsideKovraEndWithExitCode2) {
  WriteFile(work / "off.xml", "<?xml version=\"1.0\"?><xmlconfig><history><runs>0</runs></history></xmlconfig>");
  WriteFile(work / "unkept.txt", "mountfs game\r\n-r a1.txt, mod\\m3\r\n");
  ASSERT_EQ(Kovra({"unkept.txt", "-config=off.xml"}).exitCode, 0) << Log();
  TfifaBIG big(work / "game/zdata_02.big", "fifa10");
  big.Open();
  const uint32_t offset = big.Entries[static_cast<size_t>(big.FindEntry("b1.txt"))].Offset;
  big.Stream.reset();
  Flip(work / "game/zdata_02.big", offset + 3);

  auto verify = Kovra({"-verify", "game"});
  EXPECT_EQ(verify.exitCode, 2) << verify.out;
  EXPECT_THAT(verify.out, HasSubstr("changed outside kovra: zdata_01.big a1.txt: now "));
  EXPECT_THAT(verify.out, HasSubstr("changed outside kovra: zdata_02.big b1.txt: now "));
  EXPECT_THAT(verify.out, HasSubstr("run 2 left "));
  EXPECT_THAT(verify.out, HasSubstr(": 2 entries changed outside kovra"));
  EXPECT_THAT(verify.out, Not(HasSubstr("unsound")));
  EXPECT_THAT(verify.out, Not(HasSubstr("index differs")));
}

// Each fault alone is named, ends with exit code 1, and the folder stays
// byte for byte as it was.
TEST_F(VerifyTest, UnsoundArchivesAndIndexesAreNamedAndNothingChanges) {
  const test::Snapshot installed = Take(work / "game", true);
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* said;
  };
  const std::string game = work / "game/";
  const Case cases[] = {
      // The size of the first entry runs past the end of the file.
      {"directory", [&] { Flip(game + "zdata_01.big", 16 + 4); }, "unsound: zdata_01.big"},
      // The size field of the FAT's last record.
      {"fat", [&] { Flip(game + "fifa.fat", ReadBytes(game + "fifa.fat").size() - 4 - 8); },
       "index differs: fifa.fat: 1 record differs"},
      {"bh", [&] { Flip(game + "zdata_02.bh", 16 + 5); },
       "index differs: zdata_02.bh: does not match zdata_02.big: the records of 1 entry differ"},
      {"bh missing", [&] { std::filesystem::remove(game + "zdata_01.bh"); }, "index differs: zdata_01.bh: is missing"},
  };
  for (const Case& each : cases) {
    test::Restore(work / "game", installed);
    each.damage();
    const test::Snapshot damaged = Take(work / "game", true);
    auto verify = Kovra({"-verify", "game"});
    EXPECT_EQ(verify.exitCode, 1) << each.name << "\n" << verify.out;
    EXPECT_THAT(verify.out, HasSubstr(each.said)) << each.name;
    EXPECT_THAT(verify.out, HasSubstr("kovra -fix")) << each.name;
    EXPECT_EQ(test::Differences(Take(work / "game", true), damaged), "") << each.name;
  }
}

// A run cut short is reported and left for the next changing run: -verify
// neither completes nor undoes it.
TEST_F(VerifyTest, ARunCutShortIsReportedNotRecovered) {
  WriteFile(work / "third.txt", "mountfs game\r\n-r a2.txt, mod\\m2\r\n");
  ASSERT_EQ(Kovra({"third.txt"}, {"KOVRA_STOP_AFTER_WRITES=3"}).exitCode, 86) << Log();
  const test::Snapshot cut = Take(work / "game", true);
  ASSERT_NE(test::JournalName(cut), "");
  auto verify = Kovra({"-verify", "game"});
  EXPECT_EQ(verify.exitCode, 1) << verify.out;
  EXPECT_THAT(verify.out, HasSubstr("cut short: a run was cut short here; the next run that changes the folder"));
  EXPECT_EQ(test::Differences(Take(work / "game", true), cut), "");
}

// A loose archive: its directory, its .bh beside it, the history of its folder.
TEST_F(VerifyTest, ALooseArchiveWithItsBh) {
  std::filesystem::create_directories(work / "loose");
  test::MakeArchive(work / "loose/x.big", {{"one.txt", Bytes(600, 7)}, {"two.txt", Bytes(800, 8)}});
  ASSERT_EQ(Kovra({"-r", work / "loose/x.big", "two.txt", work / "mod/m1"}).exitCode, 0) << Log();
  ASSERT_EQ(Kovra({"-makebh", work / "loose/x.big"}).exitCode, 0) << Log();
  // A record removed from the .bh is no difference.
  ASSERT_EQ(Kovra({"-delfrombh", work / "loose/x.big", "one.txt"}).exitCode, 0) << Log();
  auto sound = Kovra({"-verify", work / "loose/x.big"});
  EXPECT_EQ(sound.exitCode, 0) << sound.out;
  EXPECT_THAT(sound.out, HasSubstr("1 archive, 1 .bh file, 1 entry of 3 kept runs: all agree"));
  Flip(work / "loose/x.bh", 16 + 2);
  auto stale = Kovra({"-verify", work / "loose/"});
  EXPECT_EQ(stale.exitCode, 1) << stale.out;
  EXPECT_THAT(stale.out, HasSubstr("index differs: x.bh: does not match its archive's directory"));
}

}  // namespace
}  // namespace kovra
