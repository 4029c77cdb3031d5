/*
 * Tests the file stream's reading, writing, seeking, resizing and range copying, how a held file
 * resists other openers, deletion and replacement, the commit-or-abandon file replacement, listing
 * files by mask, and the memory stream's zero fill. Each test works inside its own TempDir, so
 * whatever it creates goes away with it. The hold test runs its checks through InChild, so they
 * meet the holder as a separate holder would and test the sharing mode rather than this process's
 * own handle.
 */
#include "platform/file_stream.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "platform/replace_file.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteFile;

// Runs `body` as another holder of the files would and returns its result:
// in a child process on Linux, as advisory locks bind other processes only;
// on Windows in this one, as sharing modes bind every other handle.
template <typename F>
int InChild(F body) {
#ifdef _WIN32
  return body();
#else
  pid_t pid = ::fork();
  // _exit skips the child's exit handlers and test teardown, so only the parent reports results;
  // the body's small return code becomes the exit status.
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal yields -1, which no test expects, so the test fails instead of
  // passing.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

TEST(FileStreamTest, ReadsWritesSeeksAndResizes) {
  TempDir dir;
  FileStream f(dir / "a.bin", OpenMode::CreateNew, Share::Exclusive);
  f.Write("hello", 5);
  f.Seek(8);
  f.Write("!", 1);  // leaves a zero-filled gap
  // The size is 9 because the '!' lands at offset 8, after five written bytes and three zero
  // bytes.
  EXPECT_EQ(f.Size(), 9u);
  f.Seek(0);
  std::vector<uint8_t> all = f.ReadToEnd();
  EXPECT_EQ(all, (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', 0, 0, 0, '!'}));
  // Shrinking to 2 keeps only "he", so reading 4 bytes from offset 0 finds just 2 and ReadExact
  // throws instead of returning a short read.
  f.SetSize(2);
  f.Seek(0);
  char buffer[4];
  EXPECT_THROW(f.ReadExact(buffer, 4), Error);
  // CreateNew refuses a file that already exists, even one this test still has open; Read refuses
  // both a missing path and a folder.
  EXPECT_THROW(FileStream(dir / "a.bin", OpenMode::CreateNew), Error);
  EXPECT_THROW(FileStream(dir / "missing", OpenMode::Read), Error);
  EXPECT_THROW(FileStream(dir.Path(), OpenMode::Read), Error);
}

TEST(FileStreamTest, AFileAnotherProcessHoldsCannotBeTakenOrDeleted) {
  TempDir dir;
  WriteFile(dir / "held.big", std::string("archive"));
  FileStream holder(dir / "held.big", OpenMode::ReadWrite, Share::DenyWrite);
  // Codes 1 to 6 name the first check that failed, so a failing EXPECT_EQ shows which step broke;
  // 0 means every check held.
  int code = InChild([&] {
    if (!IsFileHeld(dir / "held.big")) return 1;
    if (DeleteFile(dir / "held.big")) return 2;
    try {
      FileStream(dir / "held.big", OpenMode::ReadWrite, Share::DenyWrite);
      return 3;
    } catch (const Error&) {
    }
    try {
      FileStream(dir / "held.big", OpenMode::CreateTruncate, Share::Exclusive);
      return 4;
    } catch (const Error&) {
    }
    try {
      ReplaceFile replace(dir / "held.big");
      return 5;
    } catch (const Error&) {
    }
    FileStream reader(dir / "held.big", OpenMode::Read);  // plain reading is allowed
    // 7 is the length of "archive".
    return reader.ReadToEnd().size() == 7 ? 0 : 6;
  });
  EXPECT_EQ(code, 0);
  // Nothing the child tried altered the content.
  EXPECT_EQ(ReadText(dir / "held.big"), "archive");
  // Closing drops the hold, after which deletion succeeds.
  holder.Close();
  EXPECT_TRUE(DeleteFile(dir / "held.big"));
  EXPECT_FALSE(FileExists(dir / "held.big"));
}

TEST(FileStreamTest, CopyRangeCopiesAndKeepsPositions) {
  TempDir dir;
  // 3 << 20 is 3,145,728 bytes. Adding i >> 11 shifts the pattern every 2048 bytes, so a block
  // copied 2048 bytes off would not match.
  std::vector<uint8_t> data(3 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  WriteFile(dir / "src", data);
  FileStream src(dir / "src", OpenMode::Read);
  FileStream dst(dir / "dst", OpenMode::CreateNew, Share::Exclusive);
  src.Seek(5);
  dst.Seek(9);
  // Copies size - 100 bytes from source offset 100 to destination offset 16 by explicit offsets,
  // so the positions 5 and 9 set above must come back unchanged.
  dst.CopyRange(src, 100, 16, data.size() - 100);
  EXPECT_EQ(src.Position(), 5u);
  EXPECT_EQ(dst.Position(), 9u);
  dst.Seek(16);
  std::vector<uint8_t> copied = dst.ReadToEnd();
  // dst holds 16 + (size - 100) bytes, so its bytes from 16 onward line up in length with data
  // from offset 100.
  EXPECT_TRUE(std::equal(copied.begin(), copied.end(), data.begin() + 100));
  // A 20-byte range that starts 10 bytes before the source's end runs past it, so the copy throws.
  EXPECT_THROW(dst.CopyRange(src, data.size() - 10, 0, 20), Error);
}

TEST(ReplaceFileTest, CommitReplacesAndAbandonLeavesTheOldFileWhole) {
  TempDir dir;
  WriteFile(dir / "x.fat", std::string("old"));
  {
    ReplaceFile replace(dir / "x.fat");
    replace.Stream().Write("new, half", 9);
    // not committed: as if the rewrite failed
  }
  EXPECT_EQ(ReadText(dir / "x.fat"), "old");
  EXPECT_EQ(ListFiles(dir.Path(), "*").size(), 1u) << "temporary file left behind";
  {
    ReplaceFile replace(dir / "x.fat");
    replace.Stream().Write("new", 3);
    replace.Commit();
  }
  EXPECT_EQ(ReadText(dir / "x.fat"), "new");
  EXPECT_EQ(ListFiles(dir.Path(), "*"), std::vector<std::string>{"x.fat"});
}

TEST(FileSystemTest, ListsFilesByMaskWithHiddenFilesAndWithoutFolders) {
  TempDir dir;
  WriteFile(dir / "b.FSH", std::string());
  WriteFile(dir / ".hidden.fsh", std::string());
  WriteFile(dir / "a.fsh", std::string());
  WriteFile(dir / "c.txt", std::string());
  CreateDirectories(dir / "sub.fsh/deeper");
  EXPECT_TRUE(DirectoryExists(dir / "sub.fsh/deeper"));
  EXPECT_FALSE(FileExists(dir / "sub.fsh"));
  EXPECT_EQ(ListFiles(dir.Path(), "*.fsh"), (std::vector<std::string>{".hidden.fsh", "a.fsh", "b.FSH"}));
  EXPECT_TRUE(ListFiles(dir / "missing", "*").empty());
}

TEST(MemoryStreamTest, WritesPastTheEndFillWithZeros) {
  MemoryStream m;
  m.Seek(3);
  m.Write("ab", 2);
  // Seeking to 3 on an empty stream and then writing leaves three zero bytes before "ab".
  EXPECT_EQ(m.Bytes(), (std::vector<uint8_t>{0, 0, 0, 'a', 'b'}));
  m.Seek(0);
  MemoryStream copy;
  copy.CopyFrom(m, 5);
  EXPECT_EQ(copy.Bytes(), m.Bytes());
  // This throws only because the first copy left m at its end, where no byte remains to read.
  EXPECT_THROW(copy.CopyFrom(m, 1), Error);
}

}  // namespace
}  // namespace kovra
