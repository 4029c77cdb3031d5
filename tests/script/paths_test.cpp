#include <gtest/gtest.h>

#include <filesystem>

#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script_test_support.h"

namespace kovra {
namespace {

using test::ScopedEnv;
using test::WinePrefixFixture;

std::string Cwd() { return std::filesystem::current_path().string(); }

TEST(NormalizePathTest, MakesFullPathsWithOneDelimiterForFolders) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "sub");
  test::WriteFile(dir / "file.txt", std::string("x"));
  struct Case {
    std::string path;
    bool force;
    std::string expected;
  };
  const std::string sep(1, kPathDelimiter);
  std::vector<Case> cases = {
      {"", false, ""},
      {"", true, ""},
      {dir / "file.txt", false, dir / "file.txt"},
      {dir / "sub", false, dir / "sub/"},
      {dir / "sub/", false, dir / "sub/"},
      {dir / "sub\\\\", true, dir / "sub/"},
      {dir / "new", false, dir / "new"},
      {dir / "new", true, dir / "new/"},
      {dir.Path() + "\\sub\\..\\.\\file.txt", false, dir / "file.txt"},
      {dir.Path() + "//sub///x.txt", false, dir / "sub/x.txt"},
      {"relative\\name.txt", false, Cwd() + sep + "relative" + sep + "name.txt"},
  };
#ifndef _WIN32
  // Linux only: the program matches letter case to the existing names (on
  // Windows the file system ignores it), and "/" is the root of everything.
  cases.insert(cases.end(), {
      {dir / "SUB/File.TXT", false, dir / "sub/File.TXT"},  // the folder exists, the file does not
      {dir / "Sub/../FILE.txt", false, dir / "file.txt"},
      {"/", false, "/"},
      {"/..", true, "/"},
  });
#endif
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.path, c.force), c.expected) << c.path;
}

#ifndef _WIN32
// Linux only: drive letters lead through the Wine prefix, and letter case is matched by the program rather than by the file system.
TEST(NormalizePathTest, DriveLettersGoThroughTheWinePrefix) {
  WinePrefixFixture wine;
  ScopedEnv env("WINEPREFIX", wine.dir.Path());
  const std::string drive = wine.dir / "dosdevices/c:";
  struct Case {
    std::string path;
    bool force;
    std::string expected;
  } cases[] = {
      {"C:\\Program Files\\EA Sports\\FIFA 10", false, wine.GameFolderThroughDrive() + "/"},
      {"c:/PROGRAM FILES/ea sports/fifa 10/", false, wine.GameFolderThroughDrive() + "/"},
      {"C:\\program files\\New Folder\\Mod.big", false, drive + "/Program Files/New Folder/Mod.big"},
      {"C:", false, drive + "/"},
      {"C:\\", true, drive + "/"},
      {"C:\\..\\..", false, drive + "/"},  // a drive's root has no parent
      {"D:\\x", false, wine.dir / "dosdevices/d:/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.path, c.force), c.expected) << c.path;
  EXPECT_TRUE(DirectoryExists("C:\\PROGRAM FILES\\EA SPORTS\\FIFA 10"));
  // Not a drive: a letter and colon without a separator after it.
  EXPECT_EQ(NormalizePath("C:x", false), Cwd() + "/C:x");
}
#endif

#ifndef _WIN32
// Linux only: drive letters lead through the Wine prefix, and letter case is matched by the program rather than by the file system.
TEST(NormalizePathTest, WithoutWineprefixTheHomeFolderHoldsThePrefix) {
  test::TempDir home;
  ScopedEnv unset("WINEPREFIX", "");
  ScopedEnv env("HOME", home.Path());
  EXPECT_EQ(WinePrefix(), home / ".wine");
  EXPECT_EQ(NormalizePath("C:\\x", false), home / ".wine/dosdevices/c:/x");
}
#endif

#ifndef _WIN32
// Linux only: drive letters lead through the Wine prefix, and letter case is matched by the program rather than by the file system.
TEST(NativePathTest, CaseFallbackPrefersAnExactMatchAndChoosesStably) {
  test::TempDir dir;
  std::filesystem::create_directories(dir / "Data");
  std::filesystem::create_directories(dir / "data");
  std::filesystem::create_directories(dir / "DATA/inner");
  EXPECT_EQ(NativePath(dir / "data"), dir / "data");
  EXPECT_EQ(NativePath(dir / "dAtA/x"), dir / "DATA/x");  // the smallest of the spellings
  EXPECT_EQ(NativePath(dir / "data/Inner"), dir / "data/Inner");  // "data" exists exactly, "Inner" is new there
  EXPECT_EQ(NativePath(dir.Path() + "\\DATA\\INNER"), dir / "DATA/inner");
}
#endif

}  // namespace
}  // namespace kovra
