// A mod installed the way a modder installs it, changing its archive where
// it lies; then everything that reads archives - listing, unpacking, the
// index rebuild, the .bh writer, the compact rewrite - works on the layout
// it left. And the free-space limit, from the command line and from a
// configuration document.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "index/fat_file.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::ArchiveContents;
using test::Bytes;
using test::ExpectIndexesMatch;
using test::ReadBytes;
using test::ReadText;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// 5 + 240 + 4 = 249 characters, long enough for its directory record to make the directory grow.
const std::string kLongName = "data/" + std::string(240, 'l') + ".txt";

class InPlaceInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each file has its own size and fill byte, so any data written to the wrong entry shows in
    // the byte comparisons.
    test::MakeGameFolder(game.Path(), {{1, {{"first.txt", Bytes(3000, 1)}, {"grow.txt", Bytes(1000, 2)},
                                            {"keep.txt", Bytes(5000, 3)}, {"gone.txt", Bytes(700, 4)},
                                            {"last.txt", Bytes(2000, 5)}}}});
    WriteFile(mod / "grow.txt", Bytes(3000, 6));
    WriteFile(mod / "new.txt", Bytes(1500, 7));
    // The long name grows the directory into the data of first.txt.
    WriteFile(dir / "install.txt", "mountfs " + game.Path() + "\r\n-r grow.txt, " + mod / "grow.txt" +
                                       KOVRA_LINE_END "-a|1 " + kLongName + ", " + mod / "new.txt" + KOVRA_LINE_END "-del gone.txt" KOVRA_LINE_END);
    // The directory before the install is in the order first, grow, keep, gone, last; the tests
    // index into it by that order.
    before = ArchiveDirectory();
  }

  test::ProgramResult Kovra(const std::vector<std::string>& args) {
    return test::RunKovra(dir.Path(), args, {"WINEPREFIX=" + dir.Path()});
  }
  std::string Log() const { return ReadText(dir / "kovra0.log"); }
  std::string Archive() const { return game / "zdata_01.big"; }
  std::vector<test::DiskEntry> ArchiveDirectory() const { return test::ReadDisk(ReadBytes(Archive())).entries; }

  // What the mod makes of the archive, whatever the layout.
  static std::map<std::string, std::vector<uint8_t>> Expected() {
    return {{"first.txt", Bytes(3000, 1)}, {"grow.txt", Bytes(3000, 6)}, {"keep.txt", Bytes(5000, 3)},
            {"last.txt", Bytes(2000, 5)}, {kLongName, Bytes(1500, 7)}};
  }
  static std::vector<std::string> ExpectedOrder() {
    return {"first.txt", "grow.txt", "keep.txt", "last.txt", kLongName};
  }
  static std::vector<std::string> Names(const std::vector<test::DiskEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) names.push_back(entry.name);
    return names;
  }
  // Every entry's data follows the one before it in directory order, each
  // padded to 256, after the padded directory: the layout of -makeover.
  static bool IsCompact(const std::vector<uint8_t>& file) {
    const test::DiskBig disk = test::ReadDisk(file);
    uint64_t at = AlignUp(disk.dirLength);
    for (const auto& entry : disk.entries) {
      if (entry.offset != at) return false;
      at += AlignUp(entry.size);
    }
    return at == file.size();
  }

  TempDir dir, game, mod;
  std::vector<test::DiskEntry> before;
};

TEST_F(InPlaceInstallTest, ModInstalledInPlaceIsListedUnpackedIndexedAndCompacted) {
  auto run = Kovra({"install.txt"});
  ASSERT_EQ(run.exitCode, 0) << run.out << Log();
  // The log shows first.txt was moved, and no temporary copy of the archive was made: the archive
  // was changed where it lies.
  EXPECT_THAT(Log(), HasSubstr("Moving: first.txt"));
  EXPECT_THAT(Log(), Not(HasSubstr("Creating temporary file for " + Archive())));
  const std::vector<test::DiskEntry> after = ArchiveDirectory();
  ASSERT_EQ(Names(after), ExpectedOrder());
  // The entries are compared whole, offset and size included; with gone.txt deleted, last.txt
  // moves from index 4 to 3 but keeps its place on disk.
  EXPECT_EQ(after[2], before[2]) << "keep.txt stays where it was";
  EXPECT_EQ(after[3], before[4]) << "last.txt stays where it was";
  // first.txt was pushed out by the grown directory and went past the old offset of last.txt.
  EXPECT_GT(after[0].offset, before[4].offset) << "first.txt went to the end";
  EXPECT_FALSE(IsCompact(ReadBytes(Archive())));
  EXPECT_EQ(ArchiveContents(Archive()), Expected());
  ExpectIndexesMatch(game.Path());
  // The FAT and .bh as the install left them serve as the reference for the -fix rebuild below.
  const std::vector<uint8_t> fat = ReadBytes(game / "fifa.fat");
  const std::vector<uint8_t> bh = ReadBytes(game / "zdata_01.bh");

  ASSERT_EQ(Kovra({"-l", game.Path(), dir / "list.txt"}).exitCode, 0) << Log();
  const std::string list = ReadText(dir / "list.txt");
  for (const auto& [name, data] : Expected()) {
    EXPECT_THAT(list, HasSubstr("01 ; " + name + " ; " + std::to_string(data.size()) + " ; " +
                                std::to_string(data.size())));
  }
  EXPECT_THAT(list, Not(HasSubstr("gone.txt")));
  ASSERT_EQ(Kovra({"-ld", game.Path(), dir / "diff.txt"}).exitCode, 0) << Log();
  for (const std::string& name : ExpectedOrder()) EXPECT_THAT(ReadText(dir / "diff.txt"), Not(HasSubstr(name)));

  // -create_paths makes the subfolders that data/ and the long name need in the output.
  ASSERT_EQ(Kovra({"-depackbig", Archive(), dir / "out", "-create_paths"}).exitCode, 0) << Log();
  for (const auto& [name, data] : Expected()) EXPECT_EQ(ReadBytes(dir / ("out/" + name)), data) << name;

  // A FAT and .bh spoilt by hand are rebuilt as the install left them.
  TfifaFAT broken(game / "fifa.fat", "fifa10");
  broken.Load();
  broken.Entries[1].size = 7;
  broken.Save();
  // The .bh is replaced by 16 zero bytes; -fix must rebuild both files byte for byte.
  WriteFile(game / "zdata_01.bh", std::vector<uint8_t>(16, 0));
  ASSERT_EQ(Kovra({"-fix", game.Path()}).exitCode, 0) << Log();
  EXPECT_EQ(ReadBytes(game / "fifa.fat"), fat);
  EXPECT_EQ(ReadBytes(game / "zdata_01.bh"), bh);

  // The next-generation index and the compact rewrite, on a loose copy.
  std::filesystem::copy_file(Archive(), dir / "loose.big");
  ASSERT_EQ(Kovra({"-makebh", dir / "loose.big"}).exitCode, 0) << Log();
  EXPECT_TRUE(std::filesystem::exists(dir / "loose.bh"));
  ASSERT_EQ(Kovra({"-makeover", dir / "loose.big"}).exitCode, 0) << Log();
  EXPECT_TRUE(IsCompact(ReadBytes(dir / "loose.big")));
  EXPECT_EQ(Names(test::ReadDisk(ReadBytes(dir / "loose.big")).entries), ExpectedOrder());
  EXPECT_EQ(ArchiveContents(dir / "loose.big"), Expected());
}

TEST_F(InPlaceInstallTest, FreeSpaceLimitComesFromTheOptionOrTheConfiguration) {
  WriteFile(dir / "zero.xml", "<config><archives><freespace>0</freespace></archives></config>");
  WriteFile(dir / "half.xml", "<config><archives><freespace>50</freespace></archives></config>");
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool compact;
  };
  // Only a limit of 0 compacts; an option given on the command line wins over a configuration
  // file, whichever comes first.
  const std::vector<Case> cases = {
      {"default", {}, false},
      {"option 0", {"-freespace=0"}, true},
      {"configuration 0", {"-config=" + dir / "zero.xml"}, true},
      {"the option before the configuration", {"-config=" + dir / "zero.xml", "-freespace=50"}, false},
      {"configuration 50", {"-config=" + dir / "half.xml"}, false},
  };
  const std::vector<uint8_t> pristine = ReadBytes(Archive());
  const std::vector<uint8_t> pristineFat = ReadBytes(game / "fifa.fat");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The archive and FAT are restored before each case, so every run starts from the same layout.
    WriteFile(Archive(), pristine);
    WriteFile(game / "fifa.fat", pristineFat);
    std::vector<std::string> args = {"install.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Kovra(args).exitCode, 0) << Log();
    EXPECT_EQ(IsCompact(ReadBytes(Archive())), c.compact);
    EXPECT_EQ(ArchiveContents(Archive()), Expected());
    ExpectIndexesMatch(game.Path());
  }
}

TEST_F(InPlaceInstallTest, AFreeSpaceLimitThatIsNoPercentageChangesNothing) {
  const std::vector<uint8_t> pristine = ReadBytes(Archive());
  // A value that is not a number, one above 100 and a negative one: each fails with exit code 1
  // and leaves the archive byte for byte as it was.
  for (const char* value : {"-freespace=abc", "-freespace=101", "-freespace=-1"}) {
    auto run = Kovra({"install.txt", value});
    EXPECT_EQ(run.exitCode, 1) << value;
    EXPECT_THAT(run.err + run.out + Log(), HasSubstr("Invalid free space limit: ")) << value;
    EXPECT_EQ(ReadBytes(Archive()), pristine) << value;
  }
}

}  // namespace
}  // namespace kovra
