/*
 * Tests the immediate folder commands mkdir and rmdir, DeleteTreeRefusal asked directly, and how
 * immediate commands are recorded in a preview. mkdir must create nested folders from
 * Windows-style paths and find existing folders whatever their letter case. The POSIX-only rmdir
 * tests build a tree with a hidden file, a write-protected folder and links that lead outside it.
 * They check that only the tree goes, and that rmdir refuses the drive, home, current, game and
 * program folders and any folder that holds them. One test learns the program's folder by running
 * a copy of the built binary.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "platform/delete_tree.h"
#include "script_test_support.h"
#include "support/run_program.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::CapturingParser;
using test::ScopedEnv;
using test::WriteFile;
using Lines = std::vector<std::string>;

// Changes the current folder for one scope and restores the old one when the scope ends.
class ScopedCurrentFolder {
 public:
  // old_ is set in the initializer list, before the body changes the folder, so the restore goes
  // back to the right place.
  explicit ScopedCurrentFolder(const std::string& folder) : old_(fs::current_path()) { fs::current_path(folder); }
  ~ScopedCurrentFolder() { fs::current_path(old_); }
  // Copying is deleted so the old folder is restored exactly once.
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path old_;
};

TEST(MkdirCommandTest, CreatesTheTreeOrSaysWhyNot) {
  test::TempDir dir;
  WriteFile(dir / "file", std::string("x"));
  CapturingParser p;
#ifdef _WIN32
  const std::string secondSpelling = dir / "X/y/";  // the file system ignores letter case itself
#else
  const std::string secondSpelling = dir / "x/y/";  // the existing folder is found whatever its letter case
#endif
  // The first line uses backslashes and no final delimiter; the report uses "/" and a final
  // delimiter. The second line spells the first folder "X".
  EXPECT_EQ(p.Run({"mkdir " + dir.Path() + "\\x\\y", "mkdir " + dir / "X/y/"}),
            (Lines{"NOTE " + dir / "x/y/ successfully created", "NOTE " + secondSpelling + " successfully created"}));
  EXPECT_TRUE(fs::is_directory(dir / "x/y"));
  // A second folder "X" beside "x" would show here as an extra name.
  Lines names;  // one folder x, however the second command spelled it
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"file", "x"}));

  const Lines events = p.Run({"mkdir " + dir / "file/sub"});
  // A single warning and nothing more.
  ASSERT_EQ(events.size(), 1u);
  // Only the start of the warning is compared; the text after "Cannot create " is not fixed by
  // this test.
  EXPECT_TRUE(events[0].starts_with("WARNING Error creating " + dir / "file/sub/: Cannot create ")) << events[0];
  // An empty variable makes the mkdir line name no folder at all.
  p.parser.SetVariable("$empty$", "", false);
  EXPECT_EQ(p.Run({"mkdir $empty$"}), (Lines{"WARNING Error creating: no folder is named"}));
}

#ifndef _WIN32
// Linux only: drive letters lead through the Wine prefix.
TEST(MkdirCommandTest, DriveLettersGoThroughTheWinePrefix) {
  test::WinePrefixFixture prefix;
  ScopedEnv env("WINEPREFIX", prefix.dir.Path());
  CapturingParser p;
  // C: is reached through dosdevices/c: in the prefix, and the folders appear under drive_c.
  EXPECT_EQ(p.Run({"mkdir C:\\Mods\\Kits"}),
            (Lines{"NOTE " + prefix.dir / "dosdevices/c:/Mods/Kits/ successfully created"}));
  EXPECT_TRUE(fs::is_directory(prefix.dir / "drive_c/Mods/Kits"));
}
#endif

#ifndef _WIN32
// Linux only: symbolic links, permission bits and home folders.
// A tree with files, a hidden file, a write-protected folder, and links out
// of it to a folder and a file that must survive.
class RmdirCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tree mixes everything a deletion meets: nested folders, a dot file, a folder without
    // write permission, and links leading out.
    fs::create_directories(dir / "tree/a/b");
    fs::create_directories(dir / "tree/locked");
    WriteFile(dir / "tree/a/b/file.txt", std::string("x"));
    WriteFile(dir / "tree/.hidden", std::string("x"));
    WriteFile(dir / "tree/locked/inside.txt", std::string("x"));
    // Without write permission on locked, inside.txt cannot be unlinked, so deleting the tree has
    // to get past this.
    fs::permissions(dir / "tree/locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directories(outside / "keep");
    WriteFile(outside / "keep/precious.txt", std::string("keep"));
    WriteFile(outside / "precious.txt", std::string("keep"));
    // If the deletion followed these links, the files in outside would be lost, and
    // ExpectOutsideIntact would fail.
    fs::create_directory_symlink(outside / "keep", dir / "tree/a/to-folder");
    fs::create_symlink(outside / "precious.txt", dir / "tree/to-file");
  }
  void ExpectOutsideIntact() {
    EXPECT_EQ(test::ReadText(outside / "keep/precious.txt"), "keep");
    EXPECT_EQ(test::ReadText(outside / "precious.txt"), "keep");
  }

  test::TempDir dir, outside;
  CapturingParser p;
};

TEST_F(RmdirCommandTest, DeletesTheTreeAndOnlyTheLinksOutOfIt) {
  // "\\TREE" finds the folder "tree" despite the case, and the report names it as it is on the
  // disk.
  EXPECT_EQ(p.Run({"rmdir " + dir.Path() + "\\TREE"}), (Lines{"NOTE " + dir / "tree/ successfully deleted"}));
  // symlink_status does not follow links, so even a leftover dangling link would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "tree")));
  ExpectOutsideIntact();
}

TEST_F(RmdirCommandTest, ALinkNamedAsTheFolderGoesAlone) {
  // The link points at the tree.
  fs::create_directory_symlink(dir / "tree", dir / "shortcut");
  EXPECT_EQ(p.Run({"rmdir " + dir / "shortcut"}), (Lines{"NOTE " + dir / "shortcut/ successfully deleted"}));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "shortcut")));
  // Only the link goes; the tree it points to stays.
  EXPECT_TRUE(fs::exists(dir / "tree/a/b/file.txt"));
}

TEST_F(RmdirCommandTest, RefusesFoldersThatHoldWhatMustStay) {
  // The prefix, HOME, the current folder and the game folder are all redirected into temp folders,
  // so each refusal can be produced without touching real ones.
  test::WinePrefixFixture prefix;
  ScopedEnv wine("WINEPREFIX", prefix.dir.Path());
  fs::create_directories(dir / "home/me");
  ScopedEnv home("HOME", dir / "home/me");
  fs::create_directories(dir / "work/here");
  ScopedCurrentFolder current(dir / "work/here");
  fs::create_directories(dir / "games/fifa");
  fs::create_directory_symlink(dir / "games", dir / "via");
  WriteFile(dir / "file.txt", std::string("x"));
  p.parser.SetVariable("$empty$", "", false);
  // Named through a link, the game folder is still found inside its real parent.
  p.Run({"mountfs " + dir / "via/fifa"});

  const std::string drive = prefix.dir / "dosdevices/c:/";
  struct Case {
    std::string line;
    std::string warning;
  } cases[] = {
      {"rmdir $empty$", "Error deleting: no folder is named"},
      {"rmdir C:\\", "Error deleting " + drive + ": it is drive c:"},
      {"rmdir " + prefix.dir / "drive_c", "Error deleting " + prefix.dir / "drive_c/: it is drive c:"},
      {"rmdir " + prefix.dir.Path(), "Error deleting " + prefix.dir.Path() + "/: it holds drive c:"},
      {"rmdir " + dir / "home/me", "Error deleting " + dir / "home/me/: it is the home folder"},
      {"rmdir " + dir / "home", "Error deleting " + dir / "home/: it holds the home folder"},
      {"rmdir .", "Error deleting " + dir / "work/here/: it is the current folder"},
      {"rmdir ..", "Error deleting " + dir / "work/: it holds the current folder"},
      {"rmdir " + dir / "via/fifa", "Error deleting " + dir / "via/fifa/: it is the game folder"},
      {"rmdir " + dir / "via", "Error deleting " + dir / "via/: it holds the game folder"},
      {"rmdir " + dir / "games", "Error deleting " + dir / "games/: it holds the game folder (" + dir / "games/fifa)"},
      {"rmdir " + dir / "games/FIFA", "Error deleting " + dir / "games/fifa/: it is the game folder"},
      {"rmdir " + dir.Path(), "Error deleting " + dir.Path() + "/: it holds the home folder"},
      {"rmdir " + dir / "file.txt", "Error deleting " + dir / "file.txt/: it is not a folder"},
      {"rmdir " + dir / "none", "Error deleting " + dir / "none/: it does not exist"},
  };
  // Each line gives one warning and nothing else.
  for (const Case& c : cases) EXPECT_EQ(p.Run({c.line}), Lines{"WARNING " + c.warning}) << c.line;
  for (const char* kept : {"home/me", "work/here", "games/fifa", "file.txt", "via"}) {
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  }
  EXPECT_TRUE(fs::is_directory(prefix.GameFolder()));
  EXPECT_TRUE(fs::is_symlink(prefix.dir / "dosdevices/c:"));
  // What is not kept goes.
  EXPECT_EQ(p.Run({"rmdir " + dir / "tree"}), (Lines{"NOTE " + dir / "tree/ successfully deleted"}));
  ExpectOutsideIntact();
}
#endif

#ifndef _WIN32
// Linux only: POSIX roots, mount points, home folders and permission bits.
TEST(DeleteTreeRefusalTest, TheRootAndMountedFileSystemsAreNeverDeleted) {
  // Only asked: nothing here deletes anything.
  EXPECT_EQ(DeleteTreeRefusal("/", {}), "it is the root of the file system");
  EXPECT_EQ(DeleteTreeRefusal("/..", {}), "it is the root of the file system");
  struct stat root {}, proc {};
  // /proc is checked only when its device differs from the root's, meaning it really is a separate
  // file system on this machine.
  if (::stat("/", &root) == 0 && ::stat("/proc", &proc) == 0 && root.st_dev != proc.st_dev) {
    EXPECT_EQ(DeleteTreeRefusal("/proc", {}), "it is the root of a mounted file system");
  }
  test::TempDir dir;
  fs::create_directories(dir / "a/b");
  // The second argument pairs a path with a description; a folder that holds such a path is
  // refused with "it holds" plus the description.
  EXPECT_EQ(DeleteTreeRefusal(dir / "a", {{dir / "a/b", "the thing"}}), "it holds the thing");
  // nullopt means nothing prevents the deletion.
  EXPECT_EQ(DeleteTreeRefusal(dir / "a", {}), std::nullopt);
}
#endif

#ifndef _WIN32
// Linux only: POSIX roots, mount points, home folders and permission bits.
// The program's folder can only be known by running a copy of the program
// from a folder the test made.
TEST(RmdirProgramFolderTest, TheProgramsOwnFolderAndThoseAboveItStay) {
  test::TempDir dir, work, prefix;
  fs::create_directories(dir / "bin");
  // The copy's own location is the program's folder that rmdir must refuse.
  fs::copy_file(KOVRA_BINARY, dir / "bin/kovra");
  // owner_all replaces every permission bit, which makes the copy executable for its owner.
  fs::permissions(dir / "bin/kovra", fs::perms::owner_all);
  // The script ends its lines with CRLF, so they are read that way too.
  WriteFile(work / "run.txt", "rmdir " + dir / "bin\r\nrmdir " + dir.Path() + "\r\n");
  // HOME and WINEPREFIX point to a separate empty temp folder, away from dir, so the warnings name
  // the program's folder rather than a home or drive folder.
  const auto result = test::RunProgram(work.Path(), dir / "bin/kovra", {"run.txt"},
                                       {"WINEPREFIX=" + prefix.Path(), "HOME=" + prefix.Path()});
  // The output is searched rather than compared, since the run may print other lines;
  // KOVRA_LINE_END is joined to the literal text.
  EXPECT_NE(result.out.find("WARNING Error deleting " + dir / "bin/: it is the program's folder (run.txt, line 1)" KOVRA_LINE_END), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("WARNING Error deleting " + dir.Path() + "/: it holds the program's folder (run.txt, line 2)" KOVRA_LINE_END),
            std::string::npos)
      << result.out;
  EXPECT_TRUE(fs::exists(dir / "bin/kovra"));
}
#endif

// Every immediate command is kept in immediateCommands, expanded, whether it
// ran or, in a preview, was only named; a preview touches nothing.
TEST(ImmediateCommandsTest, AreRecordedAndOnlyNamedInAPreview) {
  test::TempDir dir;
  WriteFile(dir / "a.txt", std::string("x"));
  CapturingParser p;
  // The commands use $d$, so what gets recorded can be checked as expanded.
  p.parser.SetVariable("$d$", dir.Path(), false);
  // In a preview, each immediate command is only named: mkdir makes nothing, copy copies nothing,
  // and rmdir of a missing folder gives no warning.
  p.parser.preview = true;
  const Lines commands{"mkdir $d$/made", "copy $d$/a.txt, $d$/b.txt", "rmdir $d$/gone"};
  const Lines expanded{"mkdir " + dir.Path() + "/made", "copy " + dir.Path() + "/a.txt, " + dir.Path() + "/b.txt",
                       "rmdir " + dir.Path() + "/gone"};
  Lines named;
  for (const std::string& command : expanded) named.push_back("DETAIL Would run: " + command);
  EXPECT_EQ(p.Run(commands), named);
  EXPECT_EQ(p.parser.immediateCommands, expanded);
  EXPECT_FALSE(fs::exists(dir / "made"));
  EXPECT_FALSE(fs::exists(dir / "b.txt"));

  p.parser.preview = false;
  // Clearing the list makes the next check see only the command that actually ran.
  p.parser.immediateCommands.clear();
  p.Run({"mkdir $d$/made"});
  EXPECT_EQ(p.parser.immediateCommands, (Lines{expanded[0]}));
  EXPECT_TRUE(fs::is_directory(dir / "made"));
}

}  // namespace
}  // namespace kovra
