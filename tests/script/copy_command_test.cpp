/*
 * Tests the script copy command through CapturingParser. Each test runs copy lines against a
 * source folder that SetUp fills, then checks two things: the events the parser reports, and the
 * destination as flattened by Tree. Tree turns a folder into sorted "path = text", "path/" and
 * "path -> target" strings, so a single equality covers names, contents, folders and links. The
 * cases cover patterns, new and existing destinations, letter case, kept permissions, times and
 * links, and failures that must leave every file as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/file_stream.h"
#include "script_test_support.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::CapturingParser;
using test::ReadText;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Every entry below `folder` as "path" for files (with their text) and
// "path/" for folders, "path -> target" for links, sorted.
Lines Tree(const std::string& folder) {
  // Each test compares the whole result, so listing one entry too many or too few fails it.
  Lines out;
  // By default the iterator does not descend through a link to a folder, so such a link is listed
  // once as a link and its target's files never show up in the tree.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // generic_string gives forward slashes on every platform, so the expectations can always be
    // written with "/".
    const std::string rel = it->path().lexically_relative(folder).generic_string();
    // The link test comes before is_directory because is_directory follows the link, and a link to
    // a folder would otherwise be listed as "path/".
    if (it->is_symlink()) out.push_back(rel + " -> " + fs::read_symlink(it->path()).string());
    else if (it->is_directory()) out.push_back(rel + "/");
    else out.push_back(rel + " = " + ReadText(it->path().string()));
  }
  // Iteration order is unspecified, so the entries are sorted by byte value; upper case sorts
  // first, which is why "README" comes before "a.FSH" in the expectations.
  std::sort(out.begin(), out.end());
  return out;
}

class CopyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes pack and pack/sub in one call, before the files inside them are written.
    fs::create_directories(src / "pack/sub");
    // The extension is upper case here and lower case for b.fsh, so "*.fsh" has to match
    // regardless of letter case; notes.txt and README must never match it.
    WriteFile(src / "a.FSH", std::string("a"));
    WriteFile(src / "b.fsh", std::string("b"));
    WriteFile(src / "notes.txt", std::string("n"));
    WriteFile(src / "README", std::string("r"));
    WriteFile(src / "pack/x.fsh", std::string("x"));
    WriteFile(src / "pack/sub/y.fsh", std::string("y"));
  }
  // Each call runs one script line and returns only that line's events.
  Lines Run(const std::string& line) { return p.Run({line}); }

  // Every test gets fresh empty folders, so no copy sees what an earlier test left behind.
  test::TempDir src, dst;
  CapturingParser p;
};

TEST_F(CopyCommandTest, APatternCopiesMatchingFilesIntoNewFolders) {
  // The reported target uses forward slashes and a final delimiter, even though the command writes
  // backslashes.
  const std::string target = dst / "new/deeper/";
  EXPECT_EQ(Run("copy " + src.Path() + "\\*.fsh, " + dst.Path() + "\\new\\deeper\\"),
            (Lines{"DETAIL Copying " + src / "*.fsh to " + target, "NOTE " + target + " does not exist. Creating...",
                   "NOTE Copying successed"}));
  // pack is a folder and does not match "*.fsh", so only the two top-level files come across, and
  // both missing folders are created.
  EXPECT_EQ(Tree(dst.Path()), (Lines{"new/", "new/deeper/", "new/deeper/a.FSH = a", "new/deeper/b.fsh = b"}));
}

TEST_F(CopyCommandTest, WhereEachSourceGoes) {
  fs::create_directories(dst / "there");
#ifdef _WIN32
  // Under Windows the name is spelled as the command wrote it.
  const std::string copiedName = "NOTES.TXT";  // named as written: the file system ignores letter case itself
#else
  const std::string copiedName = "notes.txt";  // found whatever its letter case, and named as it is on the disk
#endif
  // Targets are spelled under dst, and the loop moves them into a fresh folder for each case.
  struct Case {
    const char* name;
    std::string source, target;
    Lines tree;
  } cases[] = {
      {"a file under a new name", src / "notes.txt", dst / "copy.txt", {"copy.txt = n", "there/"}},
      {"a file into an existing folder", src / "NOTES.TXT", dst / "There", {"there/", "there/" + copiedName + " = n"}},
      {"a file into a folder written with a final delimiter", src / "notes.txt", dst / "new\\",
       {"new/", "new/notes.txt = n", "there/"}},
      {"a folder under a new name", src / "pack", dst / "mod",
       {"mod/", "mod/sub/", "mod/sub/y.fsh = y", "mod/x.fsh = x", "there/"}},
      {"a folder into an existing folder", src / "pack\\", dst / "there",
       {"there/", "there/pack/", "there/pack/sub/", "there/pack/sub/y.fsh = y", "there/pack/x.fsh = x"}},
      // "*.*" is every name, as on Windows; folders match too and come whole.
      {"the shell's every name", src / "*.*", dst / "all",
       {"all/", "all/README = r", "all/a.FSH = a", "all/b.fsh = b", "all/notes.txt = n", "all/pack/", "all/pack/sub/",
        "all/pack/sub/y.fsh = y", "all/pack/x.fsh = x", "there/"}},
      {"a wildcard destination names its folder", src / "?.fsh", dst / "there/*.fsh",
       {"there/", "there/a.FSH = a", "there/b.fsh = b"}},
  };
  // Each case gets its own out folder with an existing "there", so no case can see files an
  // earlier case copied.
  for (const Case& c : cases) {
    test::TempDir out;
    fs::create_directories(out / "there");
    std::string target = c.target;
    // Swaps the dst prefix for the out path, which works because every target starts with
    // dst.Path(); dst / "There" becomes out / "There" and finds the existing "there".
    target.replace(0, dst.Path().size(), out.Path());
    // Only the final event is checked here; the tree check below shows where the files landed.
    EXPECT_EQ(Run("copy " + c.source + ", " + target).back(), "NOTE Copying successed") << c.name;
    EXPECT_EQ(Tree(out.Path()), c.tree) << c.name;
  }
}

TEST_F(CopyCommandTest, AnExistingFileIsReplacedWhateverItsLetterCase) {
  // The existing name differs from the source only in letter case.
  WriteFile(dst / "B.FSH", std::string("old"));
  Run("copy " + src / "b.fsh, " + dst.Path());
  // The file keeps the name it had on the disk and gets the new text.
  EXPECT_EQ(Tree(dst.Path()), (Lines{"B.FSH = b"}));
}

#ifndef _WIN32
// Linux only: POSIX permission bits and symbolic links.
TEST_F(CopyCommandTest, CopiesKeepPermissionsAndTimesAndLeaveNoTemporaryFiles) {
  // Read-only bits and a write time 400 days back are unusual values, so keeping them cannot
  // happen by chance.
  fs::permissions(src / "b.fsh", fs::perms::owner_read | fs::perms::group_read);
  const auto time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(src / "b.fsh", time);
  Run("copy " + src / "b.fsh, " + dst / "b.fsh");
  EXPECT_EQ(fs::status(dst / "b.fsh").permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(dst / "b.fsh"), time);
  // Only the copied file may remain, so any temporary file used while copying must be gone.
  EXPECT_EQ(Tree(dst.Path()), (Lines{"b.fsh = b"}));
}
#endif

#ifndef _WIN32
// Linux only: POSIX permission bits and symbolic links.
TEST_F(CopyCommandTest, LinksInsideACopiedFolderStayLinks) {
  test::TempDir outside;
  WriteFile(outside / "big.bin", std::string("outside"));
  // An absolute link to a folder outside the tree; Tree lists it without descending, so big.bin
  // must not show up under dst.
  fs::create_directory_symlink(outside.Path(), src / "pack/elsewhere");
  // A relative link, which has to keep its text "x.fsh" as it is.
  fs::create_symlink("x.fsh", src / "pack/alias.fsh");
  Run("copy " + src / "pack, " + dst / "pack");
  EXPECT_EQ(Tree(dst.Path()), (Lines{"pack/", "pack/alias.fsh -> x.fsh", "pack/elsewhere -> " + outside.Path(),
                                     "pack/sub/", "pack/sub/y.fsh = y", "pack/x.fsh = x"}));
}
#endif

TEST_F(CopyCommandTest, FailuresAreWarningsWithTheReason) {
  struct Case {
    const char* name;
    std::string line;
    std::string warning;
  } cases[] = {
      {"nothing matches", "copy " + src / "*.big, " + dst / "out\\",
       "Copying failed: No file or folder matches " + src / "*.big"},
      {"a missing file", "copy " + src / "none.txt, " + dst / "x.txt",
       "Copying failed: No file or folder matches " + src / "none.txt"},
      {"a wildcard in a folder", "copy " + src / "p*/x.fsh, " + dst.Path(),
       "Copying failed: Cannot copy " + src / "p*/x.fsh: only its last part may hold wildcards"},
      {"a file onto itself", "copy " + src / "b.fsh, " + src.Path(), "Copying failed: Cannot copy " + src / "b.fsh onto itself"},
      {"a folder into itself", "copy " + src / "pack, " + src / "pack/sub/", "Copying failed: Cannot copy " + src / "pack into itself"},
      {"no source", "copy $empty$ , " + dst.Path(), "Copying failed: no source is named"},
      {"no destination", "copy " + src / "b.fsh", "Copying failed: no destination is named"},
  };
  // With $empty$ set to "", the "no source" line expands to an empty source.
  p.parser.SetVariable("$empty$", "", false);
  for (const Case& c : cases) EXPECT_EQ(Run(c.line).back(), "WARNING " + c.warning) << c.name;
  // After every failure the source is unchanged: copying b.fsh onto itself did not empty it, and
  // copying pack into pack/sub created nothing inside it.
  EXPECT_EQ(ReadText(src / "b.fsh"), "b");
  EXPECT_EQ(Tree(src / "pack"), (Lines{"sub/", "sub/y.fsh = y", "x.fsh = x"}));
}

TEST_F(CopyCommandTest, AFailedCopyLeavesTheOldFileWhole) {
  WriteFile(dst / "b.fsh", std::string("old"));
  {
    // Another kovra holds the destination.
    FileStream held(dst / "b.fsh", OpenMode::Read, Share::Exclusive);
    // "*.fsh" reaches a.FSH first and is stopped at b.fsh; the warning is the last event.
    EXPECT_EQ(Run("copy " + src / "*.fsh, " + dst.Path()).back(),
              "WARNING Copying failed: Cannot replace " + dst / "b.fsh: it is in use by another process");
  }
  // The files before it in name order were copied; the held one is whole.
  EXPECT_EQ(Tree(dst.Path()), (Lines{"a.FSH = a", "b.fsh = old"}));
}

}  // namespace
}  // namespace kovra
