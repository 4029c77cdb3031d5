// Windows only: what the Windows platform layer does by the system's own
// means (sharing modes, read-only attributes, the registry, native paths).
// The Windows build alone compiles it; the guard keeps a Linux build that
// picks up every test file from running it.
#ifdef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/copy_files.h"
#include "platform/delete_tree.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/registry.h"
#include "platform/replace_file.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

namespace fs = std::filesystem;
using test::ReadText;
using test::TempDir;
using test::WriteFile;

// Reports whether this mode and share can be opened right now; the stream closes at the end of the
// try block, so a probe never leaves a hold behind.
bool Opens(const std::string& path, OpenMode mode, Share share) {
  try {
    FileStream f(path, mode, share);
    return true;
  } catch (const Error&) {
    return false;
  }
}

// Clearing every write bit is how the standard library sets the read-only attribute on Windows.
void MakeReadOnly(const std::string& path) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}
// Checks only the owner write bit, which MakeReadOnly clears along with the others.
bool IsReadOnly(const std::string& path) { return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none; }

TEST(Win32SharingTest, HoldsAreTheSystemsSharingModes) {
  TempDir dir;
  const std::string path = dir / "a.big";
  WriteFile(path, std::string("data"));
  {
    FileStream reader(path, OpenMode::Read, Share::DenyWrite);
    EXPECT_TRUE(IsFileHeld(path));
    // Two DenyWrite readers can share the file because neither of them asks to write.
    EXPECT_TRUE(Opens(path, OpenMode::Read, Share::DenyWrite)) << "readers that deny writing share the file";
    // A writer is refused while any reader denies writing, even though the writer itself denies
    // nothing.
    EXPECT_FALSE(Opens(path, OpenMode::ReadWrite, Share::DenyNone));
    // Deleting and replacing are both refused while the reader holds the file.
    EXPECT_FALSE(DeleteFile(path));
    EXPECT_THROW(ReplaceFile replacement(path), Error);
  }
  {
    // Exclusive admits no second handle, not even a plain reader.
    FileStream writer(path, OpenMode::ReadWrite, Share::Exclusive);
    EXPECT_FALSE(Opens(path, OpenMode::Read, Share::DenyNone));
    try {
      FileStream other(path, OpenMode::Read, Share::DenyWrite);
      ADD_FAILURE() << "opened an exclusively held file";
    } catch (const Error& e) {
      // The exact text is checked so the message keeps naming both the path and the other
      // process's hold.
      EXPECT_EQ(std::string(e.what()), "Cannot open " + path + ": it is in use by another process");
    }
  }
  {
    // A DenyNone stream shares everything, so IsFileHeld sees no hold.
    FileStream open(path, OpenMode::Read, Share::DenyNone);
    EXPECT_FALSE(IsFileHeld(path)) << "a stream without a hold does not keep the file from being replaced";
  }
  // Once every stream is closed, the file can be deleted.
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
}

TEST(Win32FilesTest, ReadOnlyFilesAreReplacedAndDeletedAsOnLinux) {
  TempDir dir;
  const std::string target = dir / "fifa.fat", source = dir / "new.fat";
  WriteFile(target, std::string("old"));
  WriteFile(source, std::string("new"));
  MakeReadOnly(target);
  // RenameReplace succeeds even though the target is read-only.
  RenameReplace(source, target);
  EXPECT_EQ(ReadText(target), "new");

  MakeReadOnly(target);
  {
    // ReplaceFile must also commit over a read-only target, and the result no longer carries the
    // attribute.
    ReplaceFile replacement(target);
    replacement.Stream().Write("newer", 5);
    replacement.Commit();
  }
  EXPECT_EQ(ReadText(target), "newer");
  EXPECT_FALSE(IsReadOnly(target)) << "a rewritten file is writable again";

  MakeReadOnly(target);
  // ClearReadOnly removes the attribute. The next lines show that DeleteFile removes a read-only
  // file without being asked to clear it first.
  ClearReadOnly(target);
  EXPECT_FALSE(IsReadOnly(target));
  MakeReadOnly(target);
  EXPECT_TRUE(DeleteFile(target));
  EXPECT_FALSE(FileExists(target));
}

TEST(Win32FilesTest, OffsetsBeyondFourGigabytes) {
  TempDir dir;
  FileStream f(dir / "sparse.bin", OpenMode::CreateNew, Share::Exclusive);
  // 2^32 + 5 = 4,294,967,301 needs more than 32 bits, so an offset cut to 32 bits would land at 5.
  const uint64_t far = (uint64_t{1} << 32) + 5;
  // The file is grown to far + 1 bytes before the byte at far is written.
  f.SetSize(far + 1);
  f.Seek(far);
  f.Write("!", 1);
  EXPECT_EQ(f.Size(), far + 1);
  char back = 0;
  f.Seek(far);
  f.ReadExact(&back, 1);
  EXPECT_EQ(back, '!');
  // Cuts the file back to 0 bytes before the test ends.
  f.SetSize(0);
}

TEST(Win32FilesTest, CopiesCarryAttributesAndTime) {
  TempDir dir;
  const std::string source = dir / "kit.fsh";
  WriteFile(source, std::string("kit"));
  // Moves the time 400 days back, far enough that a copy stamped with the current time could not
  // compare equal.
  const auto time = fs::last_write_time(source) - std::chrono::hours(24 * 400);
  fs::last_write_time(source, time);
  MakeReadOnly(source);
  CopyFiles(source, dir / "copies/");
  const std::string copy = dir / "copies/kit.fsh";
  EXPECT_EQ(ReadText(copy), "kit");
  // The copy keeps both the read-only attribute and the source's write time.
  EXPECT_TRUE(IsReadOnly(copy));
  EXPECT_EQ(fs::last_write_time(copy), time);
  CopyFiles(source, dir / "copies/");  // over the read-only copy
  EXPECT_EQ(ReadText(copy), "kit");
  // Removes the folder even though the file in it is read-only.
  DeleteTree(dir / "copies", {});
  EXPECT_FALSE(DirectoryExists(dir / "copies"));
}

TEST(Win32PathsTest, PathsAreTheSystemsOwn) {
  EXPECT_EQ(kPathDelimiter, '\\');
  EXPECT_EQ(NativePath("C:/Games/FIFA 10/data"), "C:\\Games\\FIFA 10\\data");
  // '.' is dropped, '..' removes the folder before it, the doubled separator is folded into one,
  // and the trailing separator is kept.
  EXPECT_EQ(FullNativePath("C:\\Games\\.\\x\\..\\FIFA 10\\\\data\\"), "C:\\Games\\FIFA 10\\data\\");
  // An empty path stays empty instead of becoming the current folder.
  EXPECT_EQ(FullNativePath(""), "");
  // The drive root is refused, with this reason given.
  EXPECT_EQ(DeleteTreeRefusal("C:\\", {}), "it is the root of the file system");
}

TEST(Win32RegistryTest, StringValuesAreWrittenAndReadIgnoringCase) {
  Registry registry;
  const std::string key = "Software\\kovra-tests\\Registry Test";
  registry.WriteString(RegistryRoot::CurrentUser, key, "Install Dir", "C:\\Games\\FIFA 10");
  // A trailing backslash on the key and an empty value name write the key's default value.
  registry.WriteString(RegistryRoot::CurrentUser, key + "\\", "", "default");
  // The lookup differs in case and has a doubled backslash, yet finds the value written above.
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, "software\\\\KOVRA-TESTS\\registry test", "install dir"),
            "C:\\Games\\FIFA 10");
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, key, ""), "default");
  // A missing value, a missing key, and an empty key with an empty name all read as nullopt
  // instead of throwing.
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, key, "missing"), std::nullopt);
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, "Software\\kovra-tests\\none", "x"), std::nullopt);
  EXPECT_EQ(registry.ReadString(RegistryRoot::CurrentUser, "", ""), std::nullopt);
  // A key made only of separators cannot be written, so the write throws.
  EXPECT_THROW(registry.WriteString(RegistryRoot::CurrentUser, "\\\\", "x", "y"), Error);
  // The test expects a real Windows host, where WineRunning is false.
  EXPECT_FALSE(registry.WineRunning());
}

}  // namespace
}  // namespace kovra

#endif  // _WIN32
