/*
 * Tests TNGBHFile, which loads a "ViV4" index into records, saves them back, and deletes a name by
 * zeroing its hash. The loaded records include the closing record, whose offset field holds the
 * archive size. BhImage builds the expected bytes independently, so a load and save round trip can
 * be compared byte for byte. Failed loads must throw with the path and reason in the message and
 * leave the loaded records unchanged.
 */
#include "index/ng_bh_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "index/bh_hash.h"
#include "index_test_support.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::AppendBE32;
using test::AppendBE64;
using test::AppendLE32;
using test::AppendText;
using test::ReadBytes;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;

// A "ViV4" image written field by field: the records and the closing record.
std::vector<uint8_t> BhImage(const TNGBHEntries& records, uint32_t archiveSize) {
  // 16 header bytes plus 20 per record, with one extra record for the closing one: 3 records give
  // 16 + 20 * 4 = 96.
  const uint32_t size = static_cast<uint32_t>(16 + 20 * (records.size() + 1));
  std::vector<uint8_t> out;
  AppendText(out, "ViV4");
  AppendLE32(out, size);
  AppendBE32(out, static_cast<uint32_t>(records.size()));
  AppendBE32(out, size);
  for (const TNGBHEntry& r : records) {
    AppendBE32(out, r.offset);
    AppendBE32(out, r.size);
    AppendBE32(out, r.unpackedSize);
    AppendBE64(out, r.hash);
  }
  // The closing record sets only its offset field, to the archive size; resize zero-fills the
  // rest.
  AppendBE32(out, archiveSize);
  out.resize(size, 0);
  return out;
}

const TNGBHEntries kThree = {
    {256, 100, 4660, BhNameHash("data/a.fsh")},
    {512, 3, 0, BhNameHash("data/b.txt")},
    {768, 10, 0, BhNameHash("data/a.fsh")},  // a repeated name
};

TEST(NgBhFileTest, LoadThenSaveRewritesTheSameBytes) {
  TempDir dir;
  const std::string path = dir / "data0.bh";
  const std::vector<uint8_t> image = BhImage(kThree, 1024);
  ASSERT_EQ(image.size(), 96u);
  WriteFile(path, image);
  TNGBHFile bh(path);
  bh.Load();
  // The closing record is loaded as a fourth entry: offset 1024, hash 0.
  ASSERT_EQ(bh.Entries.size(), 4u);
  EXPECT_EQ(bh.Entries[0].unpackedSize, 4660u);
  EXPECT_EQ(bh.Entries[2].hash, BhNameHash("data/a.fsh"));
  EXPECT_EQ(bh.Entries[3].offset, 1024u);
  EXPECT_EQ(bh.Entries[3].hash, 0u);
  bh.Save();
  EXPECT_EQ(ReadBytes(path), image);
}

// DeleteRecord zeroes only the first record whose hash matches; the record keeps its place. With
// no match it returns false.
TEST(NgBhFileTest, DeleteRecordClearsOnlyTheFirstMatchingHash) {
  TNGBHFile bh("unused.bh");
  bh.Entries = kThree;
  bh.Entries.push_back({1024, 0, 0, 0});
  EXPECT_TRUE(bh.DeleteRecord("data/a.fsh"));
  EXPECT_EQ(bh.Entries[0].hash, 0u);
  EXPECT_EQ(bh.Entries[0].offset, 256u);  // the record keeps its place and sizes
  EXPECT_EQ(bh.Entries[2].hash, BhNameHash("data/a.fsh"));
  EXPECT_TRUE(bh.DeleteRecord("data/a.fsh"));
  EXPECT_FALSE(bh.DeleteRecord("data/a.fsh"));  // both hashes are 0 now
  EXPECT_FALSE(bh.DeleteRecord("DATA/B.TXT"));  // no case folding
  EXPECT_EQ(bh.Entries.size(), 4u);
}

// The magic bytes are not checked, but the size must cover the header and count + 1 records. With
// a count of 0xFFFFFFFF the message reports 4294967296 records, so count + 1 did not wrap to 0.
TEST(NgBhFileTest, LoadIgnoresTheMagicButRefusesShortFiles) {
  TempDir dir;
  const std::string path = dir / "x.bh";
  std::vector<uint8_t> image = BhImage(kThree, 1024);
  image[0] = 'Z';  // not checked
  WriteFile(path, image);
  TNGBHFile bh(path);
  bh.Load();
  EXPECT_EQ(bh.Entries.size(), 4u);

  const struct {
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {{'V', 'i', 'V', '4', 0, 0}, "fewer than its 16-byte header"},
      {std::vector<uint8_t>(image.begin(), image.end() - 1), "4 records need 96 bytes, the file holds 95"},
      {[&] {
         std::vector<uint8_t> huge = image;
         StoreBE32(huge.data() + 8, 0xFFFFFFFF);  // no allocation from this count
         return huge;
       }(),
       "4294967296 records need"},
  };
  for (const auto& c : cases) {
    WriteFile(path, c.bytes);
    try {
      bh.Load();
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(path));
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    EXPECT_EQ(bh.Entries.size(), 4u);  // unchanged by the failed load
  }
}

// With no entries loaded there is no closing record, so Save throws and the old file stays as it
// was.
TEST(NgBhFileTest, SaveWithoutTheClosingRecordIsRefused) {
  TempDir dir;
  const std::string path = dir / "x.bh";
  WriteFile(path, std::string("old"));
  TNGBHFile bh(path);
  EXPECT_THROW(bh.Save(), Error);
  EXPECT_EQ(test::ReadText(path), "old");
}

}  // namespace
}  // namespace kovra
