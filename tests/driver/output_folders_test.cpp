// An output path written with a final delimiter names a folder, made when
// missing, for every operation that writes files out.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codec/refpack.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::ReadText;
using test::TempDir;
using test::Text;
using test::WriteFile;

// Each test works in its own temp folder holding a game folder, a loose archive and a folder of
// files to compress; every run gets that folder and WINEPREFIX set to it.
class OutputFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work / "game");
    // Archive 1 of the game holds a.txt and data/b.txt, so extraction has to handle an entry below
    // a folder.
    test::MakeGameFolder(work / "game", {{1, {{"a.txt", Text("aaa")}, {"data/b.txt", Text("bbb")}}}});
    test::MakeArchive(work / "loose.big", {{"c.txt", Text("ccc")}});
    fs::create_directories(work / "tocompress");
    // 3000 bytes of one repeated value, so the result of a compress and decompress round trip is
    // easy to compare.
    WriteFile(work / "tocompress/x.bin", std::vector<uint8_t>(3000, 'x'));
    WriteFile(work / "tocompress/y.bin", std::vector<uint8_t>(3000, 'y'));
  }
  test::ProgramResult Kovra(const std::vector<std::string>& args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  // Each run's log lands in kovra0.log of the work folder; it is printed when a run fails.
  std::string Log() const { return ReadText(work / "kovra0.log"); }
  TempDir work;
};

TEST_F(OutputFoldersTest, AFinalDelimiterMakesTheOutputAFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> written;  // below the work folder, with the bytes of the entry
  };
  const std::vector<Case> cases{
      {"every entry of a game folder", {"-e", "game", "*", "out/all/"}, {"out/all/a.txt", "out/all/data[slash]b.txt"}},
      {"one entry keeps its name", {"-e", "game", "a.txt", "out/one/"}, {"out/one/a.txt"}},
      {"one entry, folders several levels deep", {"-e", "game", "a.txt", "out/deep/er/"}, {"out/deep/er/a.txt"}},
      {"written with backslashes", {"-e", "game", "a.txt", "out\\back\\"}, {"out/back/a.txt"}},
      {"an entry of a loose archive", {"-e", "loose.big", "c.txt", "out/loose/"}, {"out/loose/c.txt"}},
      {"without a delimiter one entry is a file", {"-e", "game", "a.txt", "out/named"}, {"out/named"}},
      {"unpacking a game folder", {"-depackfs", "game", "out/fs/"}, {"out/fs/a.txt", "out/fs/data[slash]b.txt"}},
      {"unpacking an archive", {"-depackbig", "loose.big", "out/big/"}, {"out/big/c.txt"}},
  };
  // Expected bytes keyed by file name: out/all/data[slash]b.txt looks up "data[slash]b.txt" and
  // expects "bbb"; "named" is the no-delimiter case, which holds a.txt's bytes.
  const std::map<std::string, std::vector<uint8_t>> bytes{{"a.txt", Text("aaa")}, {"data[slash]b.txt", Text("bbb")},
                                                         {"c.txt", Text("ccc")}, {"named", Text("aaa")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = Kovra(c.args);
    // A failed run prints the whole log, and SCOPED_TRACE names which case failed.
    EXPECT_EQ(run.exitCode, 0) << Log();
    for (const std::string& path : c.written) {
      EXPECT_TRUE(fs::is_regular_file(work / path)) << path;
      EXPECT_EQ(ReadBytes(work / path), bytes.at(fs::path(path).filename().string())) << path;
    }
  }
  // Nothing was written beside the folders that were named.
  EXPECT_FALSE(fs::exists(work / "out/a.txt"));
  // out/one was made as a folder, not written as a file named one.
  EXPECT_TRUE(fs::is_directory(work / "out/one"));
}

TEST_F(OutputFoldersTest, AListFileGivenAsAFolderIsNamedAfterWhatWasListed) {
  auto game = Kovra({"-l", "game", "lists/new/"});
  EXPECT_EQ(game.exitCode, 0) << Log();
  // Given a folder, the list file takes the listed name plus .txt: game gives game.txt, loose.big
  // gives loose.big.txt.
  EXPECT_NE(ReadText(work / "lists/new/game.txt").find("a.txt"), std::string::npos);
  auto archive = Kovra({"-l", "loose.big", "lists/new/"});
  EXPECT_EQ(archive.exitCode, 0) << Log();
  // Each listed entry is a name and its size: c.txt holds three bytes.
  EXPECT_EQ(ReadText(work / "lists/new/loose.big.txt"), "c.txt; 3" KOVRA_LINE_END);
}

TEST_F(OutputFoldersTest, AFolderToConvertStandsForEveryFileInIt) {
  auto run = Kovra({"-compress", "tocompress/"});
  EXPECT_EQ(run.exitCode, 0) << Log();
  for (const char* name : {"x.bin", "y.bin"}) {
    EXPECT_TRUE(IsRefPackData(ReadBytes(work / (std::string("tocompress/") + name)))) << name;
  }
  // A trailing backslash also marks a folder; decompressing restores the original 3000 'x' bytes.
  auto back = Kovra({"-decompress", "tocompress\\"});
  EXPECT_EQ(back.exitCode, 0) << Log();
  EXPECT_EQ(ReadBytes(work / "tocompress/x.bin"), std::vector<uint8_t>(3000, 'x'));
}

TEST_F(OutputFoldersTest, ANewArchiveNeedsAName) {
  auto run = Kovra({"-createbig", "newbig/"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(Log().find("is a folder: -createbig needs the name of the archive to make"), std::string::npos) << Log();
  // A refused -createbig leaves no folder or file named newbig.
  EXPECT_FALSE(fs::exists(work / "newbig"));
}

}  // namespace
}  // namespace kovra
