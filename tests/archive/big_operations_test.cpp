// The command-line operations on one archive, run through the real program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "big_test_support.h"
#include "codec/refpack.h"
#include "support/run_program.h"
#include "platform/system_text.h"

namespace kovra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test gets a fresh temporary folder holding a.big, written by the archive's own writer.
// packed.bin stores RefPack-encoded bytes unchanged, so its stored size differs from 500.
class BigOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeArchive(dir / "a.big", {{"data/sub/one.txt", Bytes(30, 1)}, {"two.bin", Bytes(4311, 2)},
                                {"packed.bin", RefPackEncode(Bytes(500, 3))}});
  }
  // Runs the real program, passing the fixture folder; the log file read later is looked for in
  // that folder.
  ProgramResult Run(const std::vector<std::string>& args) { return RunKovra(dir.Path(), args); }
  TempDir dir;
};

// Each line is "name; stored size" in directory order. packed.bin shows its encoded size, so
// listing does not decode entries.
TEST_F(BigOperations, ListShowsNameAndSizeInDirectoryOrder) {
  ProgramResult r = Run({"-l", dir / "a.big"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  size_t packedSize = RefPackEncode(Bytes(500, 3)).size();
  EXPECT_THAT(r.out, HasSubstr("data/sub/one.txt; 30" KOVRA_LINE_END "two.bin; 4311" KOVRA_LINE_END "packed.bin; " + std::to_string(packedSize)));
}

// With a third argument the listing goes into that file, every line including the last ending in
// the line end, and not onto standard output.
TEST_F(BigOperations, ListIntoAFileKeepsTheListingOffTheConsole) {
  ProgramResult r = Run({"-l", dir / "a.big", dir / "list.txt"});
  EXPECT_EQ(r.exitCode, 0);
  size_t packedSize = RefPackEncode(Bytes(500, 3)).size();
  EXPECT_EQ(ReadText(dir / "list.txt"),
            "data/sub/one.txt; 30" KOVRA_LINE_END "two.bin; 4311" KOVRA_LINE_END "packed.bin; " + std::to_string(packedSize) + KOVRA_LINE_END);
  EXPECT_THAT(r.out, Not(HasSubstr("two.bin; 4311")));
}

// Standard output and standard error are searched together, since the message may be on either.
// The wording differs per operation: "-l" says "Nothing found at", while "-depackbig" says "not
// found.".
TEST_F(BigOperations, FatalConditionsEndWithExitCodeOne) {
  WriteFile(dir / "bad.big", std::string("NOTABIG-FILE-AT-ALL"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"-l", dir / "none.big"}, "Nothing found at " + dir / "none.big"},
      {{"-l", dir / "bad.big"}, dir / "bad.big is not a regular .big file"},
      {{"-depackbig", dir / "none.big", dir / "out"}, dir / "none.big not found."},
      {{"-depackbig", dir / "bad.big", dir / "out2"}, dir / "bad.big is not a regular .big file"},
      {{"-makeover", dir / "bad.big"}, dir / "bad.big is not a regular .big file"},
      {{"-createbig", dir / "no/such/folder/x.big"}, dir / "no/such/folder/x.big"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << "\n" << r.out << r.err;
    EXPECT_THAT(r.out + r.err, HasSubstr(c.message)) << c.args[0];
  }
  // The failed unpack of a missing archive does not create its destination folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// The FATAL line is printed and the statistics still reach the log, with one fatal error counted,
// before the exit code 1.
TEST_F(BigOperations, MakeoverOfAMissingFileIsFatalAfterTheStatistics) {
  ProgramResult r = Run({"-makeover", dir / "none.big"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.out, HasSubstr("     FATAL File not found: " + dir / "none.big"));
  EXPECT_THAT(ReadText(dir / "kovra0.log"), HasSubstr("FATAL ERRORS: 1" KOVRA_LINE_END));
}

// Without options, names are encoded into flat file names ("/" becomes [slash]) and data is
// written as stored, so packed.bin stays encoded. "-create_paths" makes the subfolders, announcing
// each missing one, and "-decompress" decodes packed.bin back to its 500 bytes.
TEST_F(BigOperations, DepackbigWritesFlatNamesOrFolders) {
  ProgramResult flat = Run({"-depackbig", dir / "a.big", dir / "flat"});
  EXPECT_EQ(flat.exitCode, 0) << flat.out << flat.err;
  // FolderNames sorts, so the listing is alphabetical rather than in archive order.
  EXPECT_THAT(FolderNames(dir / "flat"), ElementsAre("data[slash]sub[slash]one.txt", "packed.bin", "two.bin"));
  EXPECT_EQ(ReadBytes(dir / "flat/packed.bin"), RefPackEncode(Bytes(500, 3)));

  ProgramResult tree = Run({"-depackbig", dir / "a.big", dir / "tree", "-create_paths", "-decompress"});
  EXPECT_EQ(tree.exitCode, 0) << tree.out << tree.err;
  EXPECT_EQ(ReadBytes(dir / "tree/data/sub/one.txt"), Bytes(30, 1));
  EXPECT_EQ(ReadBytes(dir / "tree/two.bin"), Bytes(4311, 2));
  EXPECT_EQ(ReadBytes(dir / "tree/packed.bin"), Bytes(500, 3));
  EXPECT_THAT(tree.out, HasSubstr("not found. Trying to create..."));
}

// With "-create_paths", every name that would climb out, start at the root, name a drive, hold an
// empty component or be just ".." is skipped with a message. Only ok/fine.txt is written. Exit
// code 2 marks that entries were left out.
TEST_F(BigOperations, DepackbigNeverWritesOutsideItsFolder) {
  MakeArchive(dir / "evil.big", {{"../escape.txt", Bytes(5, 1)}, {"/abs.txt", Bytes(5, 2)}, {"C:[backslash]x.txt", Bytes(5, 3)},
                                 {"a//b.txt", Bytes(5, 4)}, {"ok/fine.txt", Bytes(5, 5)}, {"..", Bytes(5, 6)}});
  std::filesystem::create_directory(dir / "out");
  ProgramResult r = Run({"-depackbig", dir / "evil.big", dir / "out", "-create_paths"});
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;  // entries were left out
  EXPECT_EQ(ReadBytes(dir / "out/ok/fine.txt"), Bytes(5, 5));
  EXPECT_THAT(FolderNames(dir / "out"), ElementsAre("ok"));
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.txt"));
  EXPECT_THAT(r.out, HasSubstr("Skipped ../escape.txt: its name leaves the destination folder"));

  // Without folders only a name that is wholly "." or ".." is refused.
  ProgramResult flat = Run({"-depackbig", dir / "evil.big", dir / "flat"});
  EXPECT_EQ(flat.exitCode, 2);
  EXPECT_THAT(flat.out, HasSubstr("Skipped ..: its name is not a file name"));
  // Encoded into single names, the same entries cannot leave the folder, so all but ".." are
  // written. The order is plain byte order.
  EXPECT_THAT(FolderNames(dir / "flat"), ElementsAre("..[slash]escape.txt", "C[colon][backslash]x.txt", "[slash]abs.txt",
                                                    "a[slash][slash]b.txt", "ok[slash]fine.txt"));
}

// With no file pattern, the archive is the 256-byte empty block. With one, only the .fsh files are
// added, each at a 256-byte boundary: x.fsh at 256, and y.fsh at 512 after x.fsh's 100 bytes are
// padded.
TEST_F(BigOperations, CreatebigMakesAnEmptyArchiveOrAddsTheNamedFiles) {
  ProgramResult empty = Run({"-createbig", dir / "new.big"});
  EXPECT_EQ(empty.exitCode, 0) << empty.out << empty.err;
  EXPECT_EQ(ReadBytes(dir / "new.big").size(), 256u);

  std::filesystem::create_directory(dir / "in");
  WriteFile(dir / "in/x.fsh", Bytes(100, 1));
  WriteFile(dir / "in/y.fsh", Bytes(200, 2));
  WriteFile(dir / "in/z.txt", Bytes(300, 3));
  std::filesystem::remove(dir / "new.big");  // -createbig never overwrites
  ProgramResult added = Run({"-createbig", dir / "new.big", dir / "in/*.fsh"});
  EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
  DiskBig disk = ReadDisk(ReadBytes(dir / "new.big"));
  EXPECT_THAT(disk.entries, ElementsAre(DiskEntry{"x.fsh", 256, 100}, DiskEntry{"y.fsh", 512, 200}));
}

// The file pattern holds "*" and "?" only; a "[" is part of the name. A
// pattern that matches no file is a warning and leaves the archive empty.
TEST_F(BigOperations, CreatebigPatternsMatchWithStarAndQuestionMarkOnly) {
  // The files cover a literal bracket name, its bracket-free twin and an uppercase extension.
  std::filesystem::create_directory(dir / "in");
  WriteFile(dir / "in/a1x.txt", Bytes(10, 1));
  WriteFile(dir / "in/a[1]x.txt", Bytes(20, 2));
  WriteFile(dir / "in/B.TXT", Bytes(30, 3));
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"a[1]*.txt", {"a[1]x.txt"}},
      {"a?x.txt", {"a1x.txt"}},
      {"*.txt", {"a1x.txt", "a[1]x.txt", "B.TXT"}},
      {"a[1]x.txt", {"a[1]x.txt"}},
      {"[ab]*", {}},
  };
  // "*.txt" also takes B.TXT, so this match ignores case. "[ab]*" matches nothing because "[" is
  // an ordinary character, and that case gives the warning path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::string pattern = dir / (std::string("in/") + c.pattern);
    std::filesystem::remove(dir / "new.big");  // -createbig never overwrites
    ProgramResult r = Run({"-createbig", dir / "new.big", pattern});
    // An empty match still creates the archive but ends with exit code 2; any match ends with 0.
    EXPECT_EQ(r.exitCode, c.names.empty() ? 2 : 0) << r.out << r.err;
    std::vector<std::string> names;
    for (const DiskEntry& entry : ReadDisk(ReadBytes(dir / "new.big")).entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
    if (c.names.empty()) {
      EXPECT_THAT(r.out, HasSubstr("WARNING File not found: " + pattern));
    } else {
      EXPECT_THAT(r.out, HasSubstr("WARNINGS: 0"));
    }
  }
}

// The source has "a" at 5000 and "b" at 900, with gaps and data against directory order. Makeover
// keeps directory order and packs the data from 256 in 256-byte steps, through a temporary file.
TEST_F(BigOperations, MakeoverCompacts) {
  WriteFile(dir / "g.big", BuildBig(RawBig{"BIGF", {{"a", 5000, Bytes(10, 1)}, {"b", 900, Bytes(10, 2)}}}));
  ProgramResult r = Run({"-makeover", dir / "g.big"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(ReadDisk(ReadBytes(dir / "g.big")).entries, ElementsAre(DiskEntry{"a", 256, 10}, DiskEntry{"b", 512, 10}));
  EXPECT_THAT(r.out, HasSubstr("Creating temporary file for"));
}

}  // namespace
}  // namespace kovra::test
