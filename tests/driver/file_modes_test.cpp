// What a run does to the files the user gave it: files only read stay as
// they were, files rewritten keep their permissions, extraction goes on past
// the entries it cannot write.
#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../archive/big_test_support.h"
#include "codec/refpack.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "platform/system_text.h"

namespace kovra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Everything about a file that a run could change.
struct FileState {
  mode_t mode = 0;
  uid_t owner = 0;
  gid_t group = 0;
  timespec modified{}, changed{};
  std::vector<uint8_t> bytes;

  // Stats the path, expecting success, and keeps the permission and special bits (07777, without
  // the file type), owner, group, modification and status-change times, and the bytes; the
  // status-change time moves on any write, chmod or chown, so equal states show the file was not
  // touched at all.
  static FileState Of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_mode & 07777, st.st_uid, st.st_gid, st.st_mtim, st.st_ctim, ReadBytes(path)};
  }
  bool operator==(const FileState& o) const {
    // timespec has no ==, so seconds and nanoseconds are compared field by field.
    return mode == o.mode && owner == o.owner && group == o.group && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec && bytes == o.bytes;
  }
};

// gtest calls this to print a FileState in failure messages; the mode is shown in octal.
void PrintTo(const FileState& s, std::ostream* os) {
  *os << "mode " << std::oct << s.mode << std::dec << ", owner " << s.owner << ":" << s.group << ", mtime "
      << s.modified.tv_sec << "." << s.modified.tv_nsec << ", ctime " << s.changed.tv_sec << "." << s.changed.tv_nsec
      << ", " << s.bytes.size() << " bytes";
}

mode_t ModeOf(const std::string& path) { return FileState::Of(path).mode; }

class FileModesTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return RunKovra(dir.Path(), args, {"WINEPREFIX=" + prefix.Path()});
  }
  std::string Log() const { return ReadText(dir / "kovra0.log"); }
  // A read-only archive whose times lie in the past, so that any touch shows.
  void MakeReadOnlyArchive(const std::string& path, bool packed) {
    MakeArchive(path, {{"data/a.txt", Bytes(300, 1)}, {"b.bin", Bytes(40, 2)}});
    // The packed variant rewrites the whole archive file as one RefPack stream.
    if (packed) WriteFile(path, RefPackEncode(ReadBytes(path)));
    timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    // Mode 0444 is set after the times; the state the tests compare is taken after this, so a
    // later write or chmod still changes the status-change time.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  }
  TempDir dir, prefix;
};

TEST_F(FileModesTest, ReadingAnArchiveLeavesItAsItWas) {
  for (bool packed : {false, true}) {
    const std::string archive = dir / (packed ? "packed.big" : "plain.big");
    MakeReadOnlyArchive(archive, packed);
    const FileState before = FileState::Of(archive);
    // Listing, depacking with -decompress, -makebh and -delfrombh each run on the same archive and
    // must leave bytes, mode, owner and times unchanged.
    const std::vector<std::vector<std::string>> runs = {
        {"-l", archive},
        {"-depackbig", archive, dir / "out", "-create_paths", "-decompress"},
        {"-makebh", archive},
        {"-delfrombh", archive, "*.txt"},
    };
    for (const std::vector<std::string>& args : runs) {
      ProgramResult r = Run(args);
      EXPECT_EQ(r.exitCode, 0) << args[0] << " packed " << packed << "\n" << r.out << r.err;
      EXPECT_EQ(FileState::Of(archive), before) << args[0] << " packed " << packed;
    }
    // The depack run did extract: data/a.txt holds its 300 bytes of value 1.
    EXPECT_EQ(ReadBytes(dir / "out/data/a.txt"), Bytes(300, 1));
  }
}

TEST_F(FileModesTest, ARewrittenFileKeepsItsPermissionsOwnerAndGroup) {
  // With a gap, so that rebuilding it changes its bytes.
  WriteFile(dir / "a.big", BuildBig(RawBig{"BIGF", {{"a", 5000, Bytes(10, 1)}, {"b", 900, Bytes(10, 2)}}}));
  WriteFile(dir / "x.dat", std::string(2000, 'x'));
  WriteFile(dir / "a.bh", std::string("old index"));
  // Owner and group are set and checked only when running as root, since chown to another user
  // needs that privilege.
  const bool root = ::geteuid() == 0;
  for (const char* name : {"a.big", "x.dat", "a.bh"}) {
    ASSERT_EQ(::chmod((dir / name).c_str(), 0640), 0);
    if (root) {
      ASSERT_EQ(::chown((dir / name).c_str(), 1234, 2345), 0);
    }
  }
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  // -makebh first: -makeover rewrites the .bh beside the archive too.
  for (const Case& c : {Case{{"-makebh", dir / "a.big"}, "a.bh"}, Case{{"-makeover", dir / "a.big"}, "a.big"},
                        Case{{"-compress", dir / "x.dat"}, "x.dat"}}) {
    const std::vector<uint8_t> old = ReadBytes(dir / c.file);
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << "\n" << r.out << r.err;
    const FileState after = FileState::Of(dir / c.file);
    // Each run must really rewrite its file; otherwise keeping the mode would prove nothing.
    EXPECT_NE(after.bytes, old) << c.args[0] << " did not rewrite " << c.file;
    EXPECT_EQ(after.mode, 0640u) << c.file;
    if (root) {
      EXPECT_EQ(after.owner, 1234u) << c.file;
      EXPECT_EQ(after.group, 2345u) << c.file;
    }
  }
}

TEST_F(FileModesTest, AReadOnlyFileThatIsChangedGetsOnlyTheOwnersWriteBit) {
  MakeReadOnlyArchive(dir / "a.big", false);
  WriteFile(dir / "x.dat", std::string(2000, 'x'));
  ASSERT_EQ(::chmod((dir / "x.dat").c_str(), 0404), 0);
  EXPECT_EQ(Run({"-makeover", dir / "a.big"}).exitCode, 0);
  EXPECT_EQ(Run({"-compress", dir / "x.dat"}).exitCode, 0);
  // 0444 becomes 0644 and 0404 becomes 0604: only the owner's write bit (0200) is added, never
  // group or other bits.
  EXPECT_EQ(ModeOf(dir / "a.big"), 0644u);
  EXPECT_EQ(ModeOf(dir / "x.dat"), 0604u);
  // x.dat was changed: it now holds RefPack data.
  EXPECT_TRUE(IsRefPackFile(dir / "x.dat"));
}

TEST_F(FileModesTest, ExtractionGoesOnPastEntriesItCannotWriteAndEndsWithTwo) {
  const std::string longName(300, 'n');
  // first.txt and last.txt are readable; the 300-character name, ../up.txt and outside.txt (offset
  // 1280, size 4000 in a 1290-byte file) each fail differently.
  WriteFile(dir / "a.big", BuildBig(RawBig{"BIGF",
                                           {{"first.txt", 256, Bytes(10, 1)},
                                            {longName, 512, Bytes(10, 2)},
                                            {"../up.txt", 768, Bytes(10, 3)},
                                            {"last.txt", 1024, Bytes(10, 4)},
                                            {"outside.txt", 1280, Bytes(10, 5), 4000}},
                                           -1, -1, 1290}));
  std::filesystem::create_directory(dir / "out");
  ProgramResult r = Run({"-depackbig", dir / "a.big", dir / "out", "-create_paths"});
  // Three skipped entries end the run with 2, and only first.txt and last.txt appear in out.
  EXPECT_EQ(r.exitCode, 2) << r.out;
  EXPECT_THAT(FolderNames(dir / "out"), ElementsAre("first.txt", "last.txt"));
  EXPECT_EQ(ReadBytes(dir / "out/last.txt"), Bytes(10, 4));
  for (const std::string& warning :
       {"     WARNING Skipped " + longName + ": Cannot open " + dir / "out/" + longName + ": File name too long",
        std::string("     WARNING Skipped ../up.txt: its name leaves the destination folder"),
        "     WARNING Skipped outside.txt: The data of outside.txt in " + dir / "a.big" +
            " runs past the end of the file (offset 1280, size 4000, file length 1290)"}) {
    EXPECT_THAT(r.out, HasSubstr(warning + KOVRA_LINE_END));
    EXPECT_THAT(Log(), HasSubstr(warning + KOVRA_LINE_END));
  }
  EXPECT_THAT(Log(), HasSubstr("WARNINGS: 3" KOVRA_LINE_END "FATAL ERRORS: 0" KOVRA_LINE_END));
}

TEST_F(FileModesTest, ListingWarnsForEachEntryPastTheEnd) {
  std::vector<uint8_t> file = BuildBig(RawBig{
      "BIGF", {{"fine", 256, Bytes(10, 1)}, {"long", 512, Bytes(10, 2), 900}, {"far", 512, {}, 10}}, -1, -1, 522});
  // The value is stored big-endian at byte 16 + 13 + 13 = 42 of the built file.
  StoreBE32(file.data() + 16 + 13 + 13, 5000);  // the data offset of "far"
  WriteFile(dir / "a.big", file);
  ProgramResult r = Run({"-l", dir / "a.big"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // The listing prints each entry with its recorded size even when the data runs past the end.
  EXPECT_THAT(r.out, HasSubstr("fine; 10" KOVRA_LINE_END "long; 900" KOVRA_LINE_END "far; 10" KOVRA_LINE_END));
  const std::string archive = dir / "a.big";
  EXPECT_THAT(Log(), HasSubstr("     WARNING The data of long in " + archive +
                               " runs past the end of the file (offset 512, size 900, file length 522)" KOVRA_LINE_END
                               "     WARNING The data of far in " + archive +
                               " runs past the end of the file (offset 5000, size 10, file length 522)" KOVRA_LINE_END));
  // fine at offset 256 with 10 bytes ends at 266, inside the 522-byte file, so it gets no warning;
  // long ends at 1412 and far at 5010.
  EXPECT_THAT(Log(), Not(HasSubstr("The data of fine")));
  // Two warnings, yet exit code 0 above: the listing only warns.
  EXPECT_THAT(Log(), HasSubstr("WARNINGS: 2" KOVRA_LINE_END));
}

}  // namespace
}  // namespace kovra::test
