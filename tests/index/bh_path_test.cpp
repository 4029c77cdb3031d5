/*
 * Tests how the name of a .bh index is derived from an archive path. Every lower-case ".big" in
 * the file name becomes ".bh"; if there is none, a ".big" ending in any letter case is replaced;
 * failing both, ".bh" is appended. Only the file-name part of the path changes. IsSameFile treats
 * names that differ only in letter case as the same existing file.
 */
#include "index/bh_path.h"

#include <gtest/gtest.h>

#include "platform/filesystem.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

TEST(BhPathTest, NamesNeverEqualTheArchive) {
  const struct {
    const char* archive;
    const char* bh;
  } cases[] = {
      {"data0.big", "data0.bh"},
      {"DATA0.BIG", "DATA0.bh"},     // no lower-case ".big": the final one in any case
      {"data0.Big", "data0.bh"},
      {"x.big.big", "x.bh.bh"},      // every ".big"
      {"x.bigfile", "x.bhfile"},
      {"archive", "archive.bh"},     // nothing to replace: appended
      {"ARCHIVE.BIGX", "ARCHIVE.BIGX.bh"},
      {"", ".bh"},
  };
  // The derived name must never equal the archive's, so writing the index can never overwrite the
  // archive.
  for (const auto& c : cases) {
    EXPECT_EQ(BhFileNameFor(c.archive), c.bh) << c.archive;
    EXPECT_NE(BhFileNameFor(c.archive), c.archive);
  }
}

// Folders named like archives ("my.big") are left alone, with either separator.
TEST(BhPathTest, OnlyTheNamePartIsChanged) {
  EXPECT_EQ(BhPathForArchive("C:\\games\\my.big\\DATA1.BIG"), "C:\\games\\my.big\\DATA1.bh");
  EXPECT_EQ(BhPathForArchive("/g/my.big/data1.big"), "/g/my.big/data1.bh");
  EXPECT_EQ(BhPathForArchive("data1.big"), "data1.bh");
}

TEST(BhPathTest, SameFileSeesThroughLetterCase) {
  test::TempDir dir;
  test::WriteFile(dir / "data0.big", std::string("x"));
  EXPECT_TRUE(IsSameFile(dir / "data0.big", dir / "DATA0.BIG"));
  EXPECT_FALSE(IsSameFile(dir / "data0.big", dir / "data0.bh"));
  // Two paths to a missing file are not the same file, even when the paths are equal.
  EXPECT_FALSE(IsSameFile(dir / "missing", dir / "missing"));
}

}  // namespace
}  // namespace kovra
