// "-makebh" and "-delfrombh" run through the real program.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "codec/refpack.h"
#include "index/bh_hash.h"
#include "index_test_support.h"
#include "platform/byte_order.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::BigFileEntry;
using test::ReadBytes;
using test::RunKovra;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;

// The index record for a.fsh is expected to hold 0x1234, which comes from this entry's leading
// bytes, as the first test checks.
const std::vector<BigFileEntry> kEntries = {
    {"data/a.fsh", {0x10, 0xFB, 0x00, 0x12, 0x34, 0, 0, 0}},
    {"data/b.fsh", {1, 2, 3}},
    {"data/c.txt", {4, 5}},
};

// Each test gets its own temporary folder and a fresh .big built from kEntries.
struct BhOperationsTest : ::testing::Test {
  TempDir dir;
  std::vector<uint8_t> archive = test::MakeBigBytes(kEntries);

  // The hash field of record k of a "ViV4" file.
  static uint64_t HashOf(const std::vector<uint8_t>& bh, size_t k) { return LoadBE64(bh.data() + 16 + 20 * k + 12); }
};

TEST_F(BhOperationsTest, MakeBhWritesTheIndexBesideTheArchive) {
  WriteFile(dir / "data0.big", archive);
  auto result = RunKovra(dir.Path(), {"-makebh", dir / "data0.big"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const std::vector<uint8_t> bh = ReadBytes(dir / "data0.bh");
  // A 16-byte header followed by 20-byte records, one per entry plus one more: 16 + 20 * 4 = 96
  // bytes for three entries, with the count 3 at header offset 8.
  ASSERT_EQ(bh.size(), 16u + 20 * 4);
  EXPECT_EQ(LoadBE32(bh.data() + 8), 3u);
  EXPECT_EQ(LoadBE32(bh.data() + 16 + 8), 0x1234u);
  EXPECT_EQ(HashOf(bh, 1), BhNameHash("data/b.fsh"));
  // The extra record at 16 + 60 holds the archive's size.
  EXPECT_EQ(LoadBE32(bh.data() + 16 + 60), archive.size());
  // Making the index must leave the archive byte for byte as it was.
  EXPECT_EQ(ReadBytes(dir / "data0.big"), archive);
}

TEST_F(BhOperationsTest, APackedArchiveIsIndexedUnpackedAndLeftPacked) {
  // The archive is stored RefPack-encoded; the index is built from the decoded bytes, so its size
  // field is the unpacked size, and the file on disk stays encoded.
  WriteFile(dir / "data1.big", RefPackEncode(archive));
  auto result = RunKovra(dir.Path(), {"-makebh", dir / "data1.big"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(RefPackDecode(ReadBytes(dir / "data1.big")), archive);
  const std::vector<uint8_t> bh = ReadBytes(dir / "data1.bh");
  ASSERT_EQ(bh.size(), 96u);
  EXPECT_EQ(LoadBE32(bh.data() + 16 + 60), archive.size());
}

// With an upper-case name the index becomes DATA0.bh, so it can never overwrite DATA0.BIG.
TEST_F(BhOperationsTest, AnUpperCaseArchiveNameKeepsTheArchiveIntact) {
  WriteFile(dir / "DATA0.BIG", archive);
  auto result = RunKovra(dir.Path(), {"-makebh", dir / "DATA0.BIG"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(dir / "DATA0.BIG"), archive);
  EXPECT_EQ(ReadBytes(dir / "DATA0.bh").size(), 96u);

  result = RunKovra(dir.Path(), {"-delfrombh", dir / "DATA0.BIG", "*.fsh"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadBytes(dir / "DATA0.BIG"), archive);
  EXPECT_EQ(HashOf(ReadBytes(dir / "DATA0.bh"), 0), 0u);
}

TEST_F(BhOperationsTest, DelFromBhClearsMatchingHashesAndWarnsAboutMissingOnes) {
  WriteFile(dir / "data0.big", archive);
  ASSERT_EQ(RunKovra(dir.Path(), {"-makebh", dir / "data0.big"}).exitCode, 0);
  // An upper-case mask still matches the lower-case names, clearing records 0 and 1 and leaving
  // record 2.
  auto result = RunKovra(dir.Path(), {"-delfrombh", dir / "data0.big", "DATA/*.FSH"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<uint8_t> bh = ReadBytes(dir / "data0.bh");
  EXPECT_EQ(HashOf(bh, 0), 0u);
  EXPECT_EQ(HashOf(bh, 1), 0u);
  EXPECT_EQ(HashOf(bh, 2), BhNameHash("data/c.txt"));
  EXPECT_EQ(LoadBE32(bh.data() + 16), LoadBE32(archive.data() + 16));  // the record stays
  EXPECT_THAT(result.out, HasSubstr("Removing BH record: data/a.fsh"));
  EXPECT_THAT(result.out, HasSubstr("WARNINGS: 0"));

  // A second run finds the hashes already cleared.
  result = RunKovra(dir.Path(), {"-delfrombh", dir / "data0.big", "data/a.fsh"});
  EXPECT_EQ(result.exitCode, 0);
  // The name is in the .big but its hash is already zero, so this is a warning rather than a
  // failure, and the index stays unchanged.
  EXPECT_THAT(result.out, HasSubstr("WARNING Record not found in BH: data/a.fsh"));
  EXPECT_EQ(ReadBytes(dir / "data0.bh"), bh);

  result = RunKovra(dir.Path(), {"-delfrombh", dir / "data0.big", "*.xyz"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(result.out, HasSubstr("WARNING No entries in BIG matched: *.xyz"));
  // A mask that matches nothing counts as one warning, and the exit code is still 0.
  EXPECT_THAT(result.out, HasSubstr("WARNINGS: 1"));
  EXPECT_EQ(ReadBytes(dir / "data0.bh"), bh);
}

// The mask holds "*" and "?" only, letter case ignored; a "[" is part of the
// name, so a name holding brackets can be given as it is.
TEST_F(BhOperationsTest, DelFromBhMatchesWithStarAndQuestionMarkOnly) {
  // Indices 0 to 3 in the cases below refer to these entries in this order.
  const std::vector<BigFileEntry> entries = {{"a1.txt", {1}}, {"a[1].txt", {2}}, {"A2.TXT", {3}}, {"b.txt", {4}}};
  struct Case {
    const char* mask;
    std::vector<size_t> cleared;
  } cases[] = {
      {"a[1].txt", {1}},
      {"a?.txt", {0, 2}},
      {"A*", {0, 1, 2}},
      {"?[1]*", {1}},
      {"[ab]*", {}},
  };
  WriteFile(dir / "data0.big", test::MakeBigBytes(entries));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    // The index is rebuilt before each case, so clears from an earlier mask do not carry over.
    ASSERT_EQ(RunKovra(dir.Path(), {"-makebh", dir / "data0.big"}).exitCode, 0);
    auto result = RunKovra(dir.Path(), {"-delfrombh", dir / "data0.big", c.mask});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<uint8_t> bh = ReadBytes(dir / "data0.bh");
    for (size_t k = 0; k < entries.size(); ++k) {
      const bool cleared = std::find(c.cleared.begin(), c.cleared.end(), k) != c.cleared.end();
      // Every record that is not cleared must still hold the hash of its own name.
      EXPECT_EQ(HashOf(bh, k), cleared ? 0u : BhNameHash(entries[k].name)) << entries[k].name;
    }
    if (c.cleared.empty()) {
      EXPECT_THAT(result.out, HasSubstr(std::string("WARNING No entries in BIG matched: ") + c.mask));
    }
  }
}

TEST_F(BhOperationsTest, FailuresEndWithTheMessageAndExitCodeOne) {
  WriteFile(dir / "data0.big", archive);
  WriteFile(dir / "short.big", archive);
  // A ViV4 header whose count at offset 8 reads 9, with no records behind it.
  WriteFile(dir / "short.bh", std::vector<uint8_t>{'V', 'i', 'V', '4', 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0});
  // Does not begin like a .big, so it is refused as not a regular .big file.
  WriteFile(dir / "bad.big", std::string("NOTABIGFILE....."));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-makebh", dir / "missing.big"}, "missing.big"},
      {{"-makebh", dir / "bad.big"}, "bad.big is not a regular .big file"},
      {{"-makebh"}, "-makebh is missing its argument <bigfile>"},
      {{"-delfrombh", dir / "missing.big", "*"}, "missing.big"},
      {{"-delfrombh", dir / "data0.big", "*"}, "data0.bh"},  // no index yet
      {{"-delfrombh", dir / "short.big", "*"}, "short.bh is shorter than its record count promises"},
  };
  for (const auto& c : cases) {
    auto result = RunKovra(dir.Path(), c.args);
    // Every failure ends with exit code 1 and its message on standard error.
    EXPECT_EQ(result.exitCode, 1) << c.message;
    EXPECT_THAT(result.err, HasSubstr(c.message));
  }
  EXPECT_EQ(ReadBytes(dir / "data0.big"), archive);
  // None of the failures touch data0.big or create data0.bh.
  EXPECT_FALSE(std::filesystem::exists(dir / "data0.bh"));
}

}  // namespace
}  // namespace kovra
