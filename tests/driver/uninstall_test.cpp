// Taking one kept run out entry by entry while the others stay: three mods
// over one game folder, each case checked against the entries the mods
// kept would give on their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "archive/found_bytes.h"
#include "codec/refpack.h"
#include "engine/uninstall_plan.h"
#include "platform/error.h"
#include "platform/native_path.h"
#include "transaction/run_history.h"
#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"

namespace kovra {
namespace {

using test::Bytes;
using test::ReadText;
using test::Take;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

using Contents = std::map<std::string, std::vector<uint8_t>>;  // "archive/entry" -> stored bytes

struct Change {
  char action;          // 'r' replace, 'a' add, 'd' delete
  const char* archive;  // where the entry is or goes
  const char* entry;
  uint8_t seed;         // the mod file's bytes
};

// The first and third mods share data/a1.txt (a name with a folder, as game
// entries have); the second overlaps neither, and
// replaces b1.txt, which the game holds compressed.
const std::vector<std::vector<Change>> kMods = {
    {{'r', "zdata_01.big", "data/a1.txt", 31}, {'r', "zdata_01.big", "data/a2.txt", 32}, {'a', "zdata_01.big", "data/n1.txt", 33}},
    {{'r', "zdata_02.big", "b1.txt", 41}, {'d', "zdata_01.big", "data/a3.txt", 0}, {'a', "zdata_02.big", "n2.txt", 42}},
    {{'r', "zdata_01.big", "data/a1.txt", 51}, {'r', "zdata_02.big", "b2.txt", 52}},
};

std::vector<uint8_t> ModFile(uint8_t seed) { return Bytes(900 + 13 * seed, seed); }

class UninstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    original = {{"zdata_01.big/data/a1.txt", Bytes(3000, 1)},
                {"zdata_01.big/data/a2.txt", Bytes(5000, 2)},
                {"zdata_01.big/data/a3.txt", Bytes(700, 3)},
                {"zdata_02.big/b1.txt", RefPackEncode(Bytes(4000, 4))},
                {"zdata_02.big/b2.txt", Bytes(900, 5)}};
    std::map<size_t, test::Files> archives;
    for (const auto& [key, bytes] : original) {
      archives[key[7] == '1' ? 1 : 2].push_back({key.substr(key.find('/') + 1), bytes});
    }
    test::MakeGameFolder(work / "game", archives);
    for (size_t m = 0; m < kMods.size(); ++m) {
      std::string script = "mountfs game\r\n";
      for (const Change& change : kMods[m]) {
        const std::string file = "mod\\m" + std::to_string(change.seed);
        if (change.action != 'd') WriteFile(work / ("mod/m" + std::to_string(change.seed)), ModFile(change.seed));
        if (change.action == 'r') script += std::string("-r ") + change.entry + ", " + file + "\r\n";
        if (change.action == 'a') script += std::string("-a|") + change.archive[7] + " " + change.entry + ", " + file + "\r\n";
        if (change.action == 'd') script += std::string("-del ") + change.entry + "\r\n";
      }
      WriteFile(work / ScriptName(m), script);
    }
  }

  static std::string ScriptName(size_t mod) { return "mod" + std::to_string(mod + 1) + ".txt"; }
  test::ProgramResult Kovra(std::vector<std::string> args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  void InstallThree() {
    for (size_t m = 0; m < kMods.size(); ++m) ASSERT_EQ(Kovra({ScriptName(m)}).exitCode, 0) << Log();
  }
  // What the folder holds when only the mods in `kept` (1-based) ran.
  Contents Expected(const std::set<int>& kept) const {
    Contents contents = original;
    for (size_t m = 0; m < kMods.size(); ++m) {
      if (!kept.count(static_cast<int>(m + 1))) continue;
      for (const Change& change : kMods[m]) {
        const std::string key = std::string(change.archive) + "/" + change.entry;
        if (change.action == 'd') contents.erase(key);
        else contents[key] = ModFile(change.seed);
      }
    }
    return contents;
  }
  Contents Now() const {
    Contents contents;
    for (const char* archive : {"zdata_01.big", "zdata_02.big"}) {
      for (auto& [name, bytes] : test::ArchiveContents(work / ("game/" + std::string(archive)))) {
        contents[std::string(archive) + "/" + name] = std::move(bytes);
      }
    }
    return contents;
  }

  TempDir work;
  Contents original;
};

struct Case {
  const char* name;
  std::vector<std::vector<std::string>> between;  // runs after the three installs
  std::vector<std::string> uninstall;              // the arguments after "-uninstall game"
  int exitCode;
  std::set<int> kept;                              // mods whose entries remain
  const char* said;                                // in the log or output
};

TEST_F(UninstallTest, TakesRunsOutAndKeepsTheOthers) {
  const std::vector<Case> cases = {
      {"middle", {}, {"2"}, 0, {1, 3}, "Uninstalling run 2 ("},
      {"middle by its script", {}, {"mod2.txt"}, 0, {1, 3}, "Uninstalling run 2 ("},
      {"first, overridden later", {}, {"1"}, 1, {1, 2, 3}, "a1.txt in zdata_01.big: run 3 ("},
      {"first with the run that overrides it", {}, {"1", "-cascade"}, 0, {2}, "Also taking out, as they changed entries since: run 3"},
      {"all", {}, {"all"}, 0, {}, "Uninstalling run 1 ("},
      {"after a compact rewrite", {{"-makeover", "game/zdata_01.big"}}, {"2"}, 0, {1, 3}, "Uninstalling run 2 ("},
      {"after compact rewrites of both archives",
       {{"-makeover", "game/zdata_01.big"}, {"-makeover", "game/zdata_02.big"}}, {"all"}, 0, {}, "Uninstalling run 1 ("},
      {"after the history is cleared", {{"-history", "game", "-clear"}}, {"2"}, 1, {1, 2, 3}, "Run 2 is not kept"},
      {"a run that changed no entry", {{"-makeover", "game/zdata_01.big"}}, {"4"}, 1, {1, 2, 3}, "-undo"},
      {"preview", {}, {"2", "-preview"}, 0, {1, 2, 3}, "Would uninstall run 2"},
      {"neither a number nor a kept script", {}, {"abc"}, 1, {1, 2, 3},
       "Nothing was changed: the uninstall was refused for the reason above"},
      // Bytes that lie at their old offset are copied from there when the
      // uninstall itself rewrites the archive.
      {"rewritten compactly by the uninstall", {}, {"2", "-freespace=0"}, 0, {1, 3}, "without gaps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(work / "game");
    SetUp();
    InstallThree();
    for (const auto& run : c.between) ASSERT_LE(Kovra(run).exitCode, 0) << Log();
    const test::Snapshot before = Take(work / "game", true);
    const test::Snapshot beforeFiles = Take(work / "game");
    std::vector<std::string> args{"-uninstall", "game"};
    args.insert(args.end(), c.uninstall.begin(), c.uninstall.end());
    const auto result = Kovra(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.out << Log();
    EXPECT_THAT(result.out + Log(), HasSubstr(c.said));
    EXPECT_EQ(Now(), Expected(c.kept));
    if (c.exitCode != 0 || c.uninstall.back() == "-preview") {
      EXPECT_EQ(test::Differences(Take(work / "game", true), before), "") << "nothing may change";
      continue;
    }
    test::ExpectIndexesMatch(work / "game");
    // The uninstall is a run like any other: its undo gives the folder back.
    ASSERT_EQ(Kovra({"-undo", "game"}).exitCode, 0) << Log();
    EXPECT_EQ(test::Differences(Take(work / "game"), beforeFiles), "");
  }
}

// Where a run left the bytes it found unused at their old offset, the
// uninstall points the directory back at them: nothing is written there and
// no archive grows.
TEST_F(UninstallTest, PointsBackAtBytesLeftWhereTheyWere) {
  // Archives this small would soon be rewritten without gaps.
  const std::string inPlace = "-freespace=100";
  ASSERT_EQ(Kovra({ScriptName(0), inPlace}).exitCode, 0) << Log();
  auto entryOf = [&](const char* archive, const char* name) {
    TfifaBIG big(work / ("game/" + std::string(archive)), "fifa10");
    big.Open();
    return big.Entries[static_cast<size_t>(big.FindEntry(name))];
  };
  const TBigEntry b1 = entryOf("zdata_02.big", "b1.txt");
  const TBigEntry a3 = entryOf("zdata_01.big", "data/a3.txt");
  ASSERT_EQ(Kovra({ScriptName(1), inPlace}).exitCode, 0) << Log();
  ASSERT_EQ(Kovra({ScriptName(2), inPlace}).exitCode, 0) << Log();
  const std::vector<uint8_t> big1 = test::ReadBytes(work / "game/zdata_01.big");
  const std::vector<uint8_t> big2 = test::ReadBytes(work / "game/zdata_02.big");
  const test::Snapshot before = Take(work / "game");

  EXPECT_THAT(Kovra({"-uninstall", "game", "2", inPlace, "-preview"}).out,
              HasSubstr("Would replace, pointing at its old data: b1.txt"));
  ASSERT_EQ(Kovra({"-uninstall", "game", "2", inPlace}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("Pointing back at its old data: b1.txt"));
  EXPECT_THAT(Log(), HasSubstr("Pointing back at its old data: data/a3.txt"));
  EXPECT_EQ(Now(), Expected({1, 3}));
  for (const auto& [archive, entry, old] : {std::tuple{"zdata_02.big", "b1.txt", &big2}, {"zdata_01.big", "data/a3.txt", &big1}}) {
    SCOPED_TRACE(entry);
    const TBigEntry now = entryOf(archive, entry);
    EXPECT_EQ(now.Offset, (std::string(entry) == "b1.txt" ? b1 : a3).Offset);
    const std::vector<uint8_t> bytes = test::ReadBytes(work / ("game/" + std::string(archive)));
    EXPECT_LE(bytes.size(), old->size());
    EXPECT_TRUE(std::equal(bytes.begin() + now.Offset, bytes.begin() + now.Offset + now.Size, old->begin() + now.Offset));
  }
  test::ExpectIndexesMatch(work / "game");
  ASSERT_EQ(Kovra({"-undo", "game"}).exitCode, 0) << Log();
  EXPECT_EQ(test::Differences(Take(work / "game"), before), "");
}

TEST_F(UninstallTest, HistoryAndOwnersNameTheUninstall) {
  InstallThree();
  ASSERT_EQ(Kovra({"-uninstall", "game", "2"}).exitCode, 0) << Log();
  EXPECT_THAT(Log(), HasSubstr("Done: 1 replaced, 1 added, 1 deleted"));
  EXPECT_THAT(Log(), Not(HasSubstr("override")));
  std::string history = Kovra({"-history", "game"}).out;
  std::erase(history, '\r');
  EXPECT_THAT(history, HasSubstr("state: uninstalled by run 4"));
  // The entries it gave back are not the uninstall's: no run is overridden by it.
  EXPECT_THAT(history, Not(HasSubstr("by run 4 (")));
  EXPECT_THAT(history, HasSubstr("; uninstalled run 2"));
  const auto owners = Kovra({"-owners", "game"});
  EXPECT_THAT(owners.out, HasSubstr("(replaced, uninstalled by run 4)"));
  EXPECT_THAT(owners.out, HasSubstr("0 changed outside kovra"));
  // Neither the uninstall nor the run it took out can be taken out again.
  EXPECT_THAT(Kovra({"-uninstall", "game", "4"}).out, HasSubstr("Run 4 is an uninstall: kovra -undo"));
  EXPECT_THAT(Kovra({"-uninstall", "game", "2"}).out, HasSubstr("Run 2 was uninstalled already, by run 4"));
  // What the uninstall gave back counts as no change: the first run and the
  // third, which overrides it, come out with the second already out.
  const auto cascade = Kovra({"-uninstall", "game", "1", "-cascade"});
  ASSERT_EQ(cascade.exitCode, 0) << Log();
  EXPECT_EQ(Now(), Expected({}));
}

TEST_F(UninstallTest, AHandChangeIsRefused) {
  InstallThree();
  {
    TfifaBIG big(work / "game/zdata_02.big", "fifa10");
    big.Open();
    const uint64_t offset = big.Entries[static_cast<size_t>(big.FindEntry("b1.txt"))].Offset;
    big.Stream.reset();
    std::vector<uint8_t> bytes = test::ReadBytes(work / "game/zdata_02.big");
    bytes[offset + 5] ^= 0xFF;
    WriteFile(work / "game/zdata_02.big", bytes);
  }
  const test::Snapshot before = Take(work / "game", true);
  const auto result = Kovra({"-uninstall", "game", "2"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(result.out + Log(), HasSubstr("b1.txt in zdata_02.big: changed outside kovra since run 2"));
  EXPECT_EQ(test::Differences(Take(work / "game", true), before), "");
}

// Run 3 moved b2.txt to the end of zdata_02.big; the old archive a compact
// rewrite kept is then the only place left of the bytes it found there.
// Damaged, run 3 cannot come out, nor run 1 with it (-cascade); -history
// says so with the uninstall's own reason, and -history -json too. A later
// run elsewhere can come out and shows nothing more.
TEST_F(UninstallTest, HistorySaysWhichRunsCanNoLongerBeUninstalled) {
  InstallThree();
  ASSERT_EQ(Kovra({"-makeover", "game/zdata_02.big"}).exitCode, 0) << Log();
  for (const auto& file : std::filesystem::directory_iterator(work / "game/~kovra-history/4")) {
    if (file.path().filename().string().ends_with("zdata_02.big")) {
      WriteFile(file.path().string(), std::vector<uint8_t>(file.file_size(), 0));
    }
  }
  ASSERT_EQ(Kovra({"-a:1", "game", "n5.txt", "mod/m31"}).exitCode, 0) << Log();

  const auto refused = Kovra({"-uninstall", "game", "3"});
  ASSERT_EQ(refused.exitCode, 1);
  const std::string reason = "b2.txt in zdata_02.big: the 900 bytes";
  const size_t at = refused.out.find(reason);
  ASSERT_NE(at, std::string::npos) << refused.out;
  // The line without its end, which is CR LF in the Windows build.
  const std::string refusal = refused.out.substr(at, refused.out.find_first_of("\r\n", at) - at);
  EXPECT_THAT(refusal, HasSubstr("run 3 found are no longer in the archive nor in the history"));

  std::string history = Kovra({"-history", "game"}).out;
  std::erase(history, '\r');
  const auto block = [&](const std::string& run, const std::string& next) {
    const size_t from = history.find("\n" + run + "  ");
    return history.substr(from, history.find("\n" + next + "  ") - from);
  };
  EXPECT_THAT(block("3", "2"), HasSubstr("\n    cannot be uninstalled: " + refusal + "\n"));
  EXPECT_THAT(block("1", "x"), HasSubstr("\n    cannot be uninstalled, nor with -cascade (which takes out run 3 too): " +
                                         refusal + "\n"));
  EXPECT_THAT(block("5", "4"), Not(HasSubstr("uninstalled")));

  const auto document = nlohmann::json::parse(Kovra({"-history", "game", "-json"}).out);
  std::map<uint64_t, nlohmann::json> runs;
  for (const auto& run : document["runs"]) runs[run["run"]] = run;
  EXPECT_EQ(runs[3]["can_uninstall"], false);
  EXPECT_EQ(runs[3]["cannot_uninstall"][0]["reason"], refusal);
  EXPECT_EQ(runs[1]["cascade"], nlohmann::json::array({3}));
  EXPECT_EQ(runs[5]["can_uninstall"], true);
  EXPECT_EQ(runs[5]["cannot_uninstall"], nlohmann::json::array());
  EXPECT_FALSE(runs[4].contains("can_uninstall")) << "a run that changed no entry";
}

// A run that wrote into the archive in place kept the bytes it overwrote in
// its journal: the plan holds only where they lie there, and they are read
// when written. A journal damaged or gone since the plan gives an error,
// never other bytes; a run planned after that is refused and changes nothing.
TEST_F(UninstallTest, ReadsTheSavedBytesFromTheJournalAsTheyAreWritten) {
  ASSERT_EQ(Kovra({ScriptName(0), "-freespace=100"}).exitCode, 0) << Log();
  const std::string folder = (work / "game") + kPathDelimiter;
  const std::string journal = HistoryJournalPath(folder, "1");
  const std::vector<uint8_t> kept = test::ReadBytes(journal);
  const EntryOwners owners(folder);
  const UninstallPlan plan = PlanUninstall(folder, owners, {1}, false);
  ASSERT_TRUE(plan.Refusals.empty());
  std::vector<std::shared_ptr<const FoundBytes>> patched;
  for (const UninstallEntry& entry : plan.Entries) {
    if (!entry.Bytes || entry.Bytes->Patches.empty()) continue;
    SCOPED_TRACE(entry.Name);
    for (const FoundBytes::Patch& patch : entry.Bytes->Patches) EXPECT_EQ(patch.Path, journal);
    FoundBytesStream stream(entry.Bytes);
    std::vector<uint8_t> bytes(entry.Bytes->Size);
    stream.ReadExact(bytes.data(), bytes.size());
    EXPECT_TRUE(stream.Verified());
    EXPECT_EQ(bytes, original.at(entry.Archive + "/" + entry.Name));
    patched.push_back(entry.Bytes);
  }
  ASSERT_FALSE(patched.empty()) << "no entry gets back bytes the run overwrote";

  const FoundBytes::Patch& patch = patched[0]->Patches[0];
  for (const char* change : {"damaged", "removed"}) {
    SCOPED_TRACE(change);
    if (std::string(change) == "damaged") {
      std::vector<uint8_t> bytes = kept;
      bytes[patch.Offset + patch.Length / 2] ^= 0x01;
      WriteFile(journal, bytes);
    } else {
      std::filesystem::remove(journal);
    }
    FoundBytesStream stream(patched[0]);
    std::vector<uint8_t> bytes(patched[0]->Size);
    EXPECT_THROW(stream.ReadExact(bytes.data(), bytes.size()), Error);
    EXPECT_FALSE(stream.Verified());

    const test::Snapshot before = Take(work / "game", true);
    EXPECT_EQ(Kovra({"-uninstall", "game", "1", "-freespace=100"}).exitCode, 1) << Log();
    EXPECT_EQ(test::Differences(Take(work / "game", true), before), "");
    WriteFile(journal, kept);
  }
  ASSERT_EQ(Kovra({"-uninstall", "game", "1", "-freespace=100"}).exitCode, 0) << Log();
  EXPECT_EQ(Now(), Expected({}));
}

}  // namespace
}  // namespace kovra
