// The archive members defined with the index code, run on archives written
// byte by byte and set up without the archive reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/big_archive.h"
#include "index/bh_hash.h"
#include "index/fat_hash.h"
#include "index_test_support.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::AppendBE32;
using test::AppendBE64;
using test::AppendLE32;
using test::AppendText;
using test::BigFileEntry;
using test::ReadBytes;
using test::TempDir;
using test::WriteFile;

struct BigIndexMembersTest : ::testing::Test {
  TempDir dir;
  std::string path = dir / "data0.big";
  std::vector<uint8_t> archiveBytes;

  // Writes the archive and gives `big` its stream and directory.
  void Mount(TfifaBIG& big, const std::vector<BigFileEntry>& entries) {
    std::vector<uint32_t> offsets;
    archiveBytes = test::MakeBigBytes(entries, &offsets);
    WriteFile(path, archiveBytes);
    big.Stream = std::make_unique<FileStream>(path, OpenMode::ReadWrite, Share::DenyWrite);
    for (size_t i = 0; i < entries.size(); ++i) {
      big.Entries.push_back({entries[i].name, offsets[i], static_cast<uint32_t>(entries[i].data.size())});
    }
    big.Header.Count = static_cast<uint32_t>(entries.size());
  }
};

const std::vector<BigFileEntry> kThree = {
    {"data/a.fsh", [] {
       std::vector<uint8_t> d(100, 0xAA);
       d[0] = 0x10; d[1] = 0xFB; d[2] = 0x00; d[3] = 0x12; d[4] = 0x34;
       return d;
     }()},
    {"data/b.txt", {0x10, 0xFB, 0x00}},  // too short for a RefPack header
    {"C:/FIFA/pc/obj/compressed/script.bin", {1, 2, 3, 4, 5, 6}},
};

TEST_F(BigIndexMembersTest, GetFatEntryReadsTheRefPackHeader) {
  TfifaBIG big(path, "fifa10");
  Mount(big, {{"x", {0x10, 0xFB, 0x00, 0x01, 0x00, 0x00}}, kThree[1], kThree[2]});
  TFatEntry entry;
  entry.bigNumber = 9;
  entry.reserved = 5;
  big.GetFatEntry(0, entry);
  EXPECT_EQ(entry.size, 256u);
  EXPECT_EQ(entry.compressed, 1);
  EXPECT_EQ(entry.index, 0u);
  EXPECT_EQ(entry.bigNumber, 0);
  EXPECT_EQ(entry.reserved, 0u);
  EXPECT_EQ(entry.hash, FatNameHash("x", 20));

  big.GetFatEntry(1, entry);
  EXPECT_EQ(entry.size, 3u);
  EXPECT_EQ(entry.compressed, 0);
  EXPECT_EQ(entry.index, 1u);

  big.GetFatEntry(2, entry);
  EXPECT_EQ(entry.hash, FatNameHash("data/cmn/be/script.bin", 20));

  EXPECT_THROW(big.GetFatEntry(3, entry), Error);
  EXPECT_THROW(big.GetFatEntry(-1, entry), Error);
}

TEST_F(BigIndexMembersTest, GetFatEntryUsesTheArchivesRecordWidth) {
  TfifaBIG big(path, "fifa08demo");
  Mount(big, kThree);
  TFatEntry entry;
  big.GetFatEntry(0, entry);
  EXPECT_EQ(entry.hash, FatNameHash("data/a.fsh", 12));
  EXPECT_EQ(entry.hash >> 32, 0u);
}

TEST_F(BigIndexMembersTest, APeekNearTheEndOfTheFileCountsAsNotPacked) {
  TfifaBIG big(path, "fifa10");
  Mount(big, {{"tail", {0x10, 0xFB, 0x00}}});
  big.Entries[0].Size = 100;  // claims more than the file holds
  TFatEntry entry;
  big.GetFatEntry(0, entry);
  EXPECT_EQ(entry.compressed, 0);
  EXPECT_EQ(entry.size, 100u);
  big.Entries[0].Offset = 0xFFFFFF00;  // beyond the end
  big.GetFatEntry(0, entry);
  EXPECT_EQ(entry.compressed, 0);
}

TEST_F(BigIndexMembersTest, WriteOffsetTableWritesTheBinfLayout) {
  TfifaBIG big(path, "fifa10");
  Mount(big, kThree);
  const std::string bh = dir / "data0.bh";
  big.WriteOffsetTable(bh);
  std::vector<uint8_t> expected;
  AppendText(expected, "BINF");
  AppendLE32(expected, 40);
  AppendBE32(expected, 3);
  AppendBE32(expected, 40);
  for (const TBigEntry& e : big.Entries) {
    AppendBE32(expected, e.Offset);
    AppendBE32(expected, e.Size);
  }
  EXPECT_EQ(ReadBytes(bh), expected);
}

TEST_F(BigIndexMembersTest, MakeBHWritesTheViV4Layout) {
  TfifaBIG big(path, "fifa10");
  Mount(big, kThree);
  const std::string bh = dir / "data0.bh";
  big.MakeBH(bh);
  std::vector<uint8_t> expected;
  AppendText(expected, "ViV4");
  AppendLE32(expected, 96);
  AppendBE32(expected, 3);
  AppendBE32(expected, 96);
  const uint32_t unpacked[] = {0x1234, 0, 0};
  for (size_t k = 0; k < 3; ++k) {
    AppendBE32(expected, big.Entries[k].Offset);
    AppendBE32(expected, big.Entries[k].Size);
    AppendBE32(expected, unpacked[k]);
    AppendBE64(expected, BhNameHash(big.Entries[k].Name));  // build paths are not translated
  }
  AppendBE32(expected, static_cast<uint32_t>(archiveBytes.size()));
  expected.resize(96, 0);
  EXPECT_EQ(ReadBytes(bh), expected);
}

TEST_F(BigIndexMembersTest, AnIndexIsNeverWrittenOverItsArchive) {
  TfifaBIG big(path, "fifa10");
  Mount(big, kThree);
  EXPECT_THROW(big.MakeBH(path), Error);
  EXPECT_THROW(big.WriteOffsetTable(dir / "DATA0.BIG"), Error);
  EXPECT_EQ(ReadBytes(path), archiveBytes);
}

TEST_F(BigIndexMembersTest, AnEmptyArchiveGetsOnlyTheHeaderOrTheClosingRecord) {
  TfifaBIG big(path, "fifa10");
  Mount(big, {});
  big.WriteOffsetTable(dir / "a.bh");
  EXPECT_EQ(ReadBytes(dir / "a.bh").size(), 16u);
  big.MakeBH(dir / "b.bh");
  const std::vector<uint8_t> bytes = ReadBytes(dir / "b.bh");
  ASSERT_EQ(bytes.size(), 36u);
  EXPECT_EQ(LoadBE32(bytes.data() + 8), 0u);
  EXPECT_EQ(LoadBE32(bytes.data() + 16), 16u);
}

}  // namespace
}  // namespace kovra
