/*
 * Tests TfifaFAT, which reads, creates, edits and saves a "BFAT" index. The index holds a header
 * value, a name count, 16-byte archive name slots, a 0xFFFFFFFF separator, a record width and
 * count, the records and a closing 0xFFFFFFFF. FatImage writes that layout field by field without
 * TfifaFAT's writer, so a load followed by a save can be compared byte for byte with the image.
 * LoadImage hooks an EventRecorder in before Load so that notes and warnings can be checked. The
 * cases cover both record widths, count repair, name checks, refusal of malformed files, Save's
 * limits and the two lookups.
 */
#include "index/fat_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "index/fat_hash.h"
#include "index_test_support.h"
#include "platform/error.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::AppendLE32;
using test::AppendText;
using test::EventRecorder;
using test::ReadBytes;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;

// A FAT image written field by field, independent of TfifaFAT's writer.
struct FatImage {
  // Two slots by default; nameCountOverride lets a case store a name count that disagrees with the
  // slots actually written.
  std::vector<std::string> names = {"zdata_00.big", "zdata_01.big"};
  int32_t recordSize = 20;
  int32_t storedCount = -1;  // -1: the number of records
  std::vector<std::vector<uint8_t>> records;
  bool trailer = true;
  uint32_t nameCountOverride = 0xFFFFFFFF;  // stored N when not all ones

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    AppendText(out, "BFAT");
    AppendLE32(out, 7);  // header value, preserved
    // The stored name count is normally the number of slots, so each slot adds exactly 16 bytes
    // before the separator.
    AppendLE32(out, nameCountOverride != 0xFFFFFFFF ? nameCountOverride : static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
      std::vector<uint8_t> field(16, 0);
      std::copy(name.begin(), name.end(), field.begin());
      out.insert(out.end(), field.begin(), field.end());
    }
    AppendLE32(out, 0xFFFFFFFF);
    AppendLE32(out, static_cast<uint32_t>(recordSize));
    AppendLE32(out, static_cast<uint32_t>(storedCount >= 0 ? storedCount : static_cast<int32_t>(records.size())));
    for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
    if (trailer) AppendLE32(out, 0xFFFFFFFF);
    return out;
  }
};

// Layout of a 20-byte record: LE64 hash, LE32 index at 8, LE32 size at 12, archive number at 16,
// compressed flag at 17, and two zero bytes at 18 and 19.
std::vector<uint8_t> Record20(uint64_t hash, uint32_t index, uint32_t size, uint8_t big, uint8_t compressed) {
  std::vector<uint8_t> r(20, 0);
  StoreLE64(r.data(), hash);
  StoreLE32(r.data() + 8, index);
  StoreLE32(r.data() + 12, size);
  r[16] = big;
  r[17] = compressed;
  return r;
}

struct FatFileTest : ::testing::Test {
  TempDir dir;
  std::string path = dir / "fifa.fat";
  EventRecorder recorder;

  // Eventer must be set before Load, or messages raised while loading would not reach the
  // recorder.
  TfifaFAT LoadImage(const FatImage& image) {
    WriteFile(path, image.Bytes());
    TfifaFAT fat(path, "fifa10");
    fat.Eventer = &recorder.eventer;
    fat.Load();
    return fat;
  }
  // Counts the directory's entries, so a case can check that a failed Save left only the FAT file
  // and no temporary file.
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                             std::filesystem::directory_iterator()));
  }
};

// CreateEmpty writes 100 slots named zdata_00.big to zdata_99.big: 12 header bytes + 1600 name
// bytes + 16 closing bytes = 1628. The header value is 0, and the record width is 12 only for
// "fifa08demo"; it is 20 for "fifa10" and for an empty code.
TEST_F(FatFileTest, CreateEmptyWritesTheNewLayoutForEachRecordWidth) {
  for (const auto& [code, recordSize] : {std::pair{"fifa08demo", 12}, {"fifa10", 20}, {"", 20}}) {
    TfifaFAT fat(path, code);
    fat.CreateEmpty();
    std::vector<uint8_t> expected;
    AppendText(expected, "BFAT");
    AppendLE32(expected, 0);
    AppendLE32(expected, 100);
    for (int i = 0; i < 100; ++i) {
      std::vector<uint8_t> field(16, 0);
      const std::string name = "zdata_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".big";
      std::copy(name.begin(), name.end(), field.begin());
      expected.insert(expected.end(), field.begin(), field.end());
    }
    AppendLE32(expected, 0xFFFFFFFF);
    AppendLE32(expected, static_cast<uint32_t>(recordSize));
    AppendLE32(expected, 0);
    AppendLE32(expected, 0xFFFFFFFF);
    ASSERT_EQ(expected.size(), 1628u);
    EXPECT_EQ(ReadBytes(path), expected) << code;
    EXPECT_EQ(fat.RecordSize, recordSize);
    EXPECT_EQ(fat.NameCount, 100);
    EXPECT_EQ(fat.BigNames.back(), "zdata_99.big");
  }
}

TEST_F(FatFileTest, LoadsBothRecordWidthsAndSavesThemByteForByte) {
  FatImage wide;
  // The second record uses index 70000 and archive 99, which the 20-byte layout stores whole but a
  // 12-byte record could not hold.
  wide.records = {Record20(0x00000028545C6BC8ull, 3, 1000, 1, 1), Record20(0xAB00000001ull, 70000, 5, 99, 0)};
  TfifaFAT fat = LoadImage(wide);
  ASSERT_EQ(fat.Count, 2);
  EXPECT_EQ(fat.HeaderValue, 7u);
  EXPECT_EQ(fat.Entries[1].index, 70000u);
  EXPECT_EQ(fat.Entries[1].bigNumber, 99);
  EXPECT_EQ(fat.Entries[0].compressed, 1);
  fat.Save();
  EXPECT_EQ(ReadBytes(path), wide.Bytes());

  FatImage narrow;
  narrow.recordSize = 12;
  // hash, index 0x1234, reserved 0x5A, byte 7 = 0x85 (archive 5, compressed), size
  narrow.records = {{0xC8, 0x6B, 0x5C, 0x54, 0x34, 0x12, 0x5A, 0x85, 0x10, 0x27, 0, 0},
                    {1, 0, 0, 0, 0xFF, 0xFF, 0, 0x7F, 0, 0, 0, 0}};
  // 12-byte layout as traced here: LE32 hash, LE16 index 0x1234, reserved byte 0x5A, then byte 7,
  // whose low seven bits are the archive number and whose top bit is the flag (0x85 is archive 5,
  // compressed), and LE32 size 0x2710 = 10000. Byte 0x7F is archive 127, not compressed.
  TfifaFAT small = LoadImage(narrow);
  ASSERT_EQ(small.Count, 2);
  EXPECT_EQ(small.Entries[0].hash, 0x545C6BC8u);
  EXPECT_EQ(small.Entries[0].index, 0x1234u);
  EXPECT_EQ(small.Entries[0].bigNumber, 5);
  EXPECT_EQ(small.Entries[0].compressed, 1);
  EXPECT_EQ(small.Entries[0].size, 10000u);
  EXPECT_EQ(small.Entries[0].reserved, 0x5Au);
  EXPECT_EQ(small.Entries[1].bigNumber, 127);
  EXPECT_EQ(small.Entries[1].compressed, 0);
  // Record 0's hash 0x545C6BC8 is FatNameHash("abc", 12), so the 12-byte file looks names up at
  // its own width.
  EXPECT_EQ(small.FindByName("abc"), 0);
  small.Save();
  EXPECT_EQ(ReadBytes(path), narrow.Bytes());
  EXPECT_TRUE(recorder.events.empty());
}

// Stored count 5000 with only 4990 records present: Load keeps the 4990 records, raises a single
// note, and Save then writes the corrected count.
TEST_F(FatFileTest, RecountsADamagedCountOnceAndIgnoresAMissingTrailer) {
  FatImage image;
  for (uint32_t i = 0; i < 4990; ++i) image.records.push_back(Record20(i, i, i, 0, 0));
  image.storedCount = 5000;
  TfifaFAT fat = LoadImage(image);
  EXPECT_EQ(fat.Count, 4990);
  EXPECT_EQ(fat.Entries.size(), 4990u);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].kind, mkNote);
  EXPECT_EQ(recorder.events[0].text, "FAT is slightly damaged... fixing");
  fat.Save();  // the repair reaches the file
  image.storedCount = -1;
  EXPECT_EQ(ReadBytes(path), image.Bytes());

  recorder.events.clear();
  // Without the closing 0xFFFFFFFF the same records still load, and no event is raised.
  image.trailer = false;
  EXPECT_EQ(LoadImage(image).Count, 4990);
  EXPECT_TRUE(recorder.events.empty());
}

// Spaces and tabs around names are trimmed. Empty names, ".", "..", names with "..", a drive
// prefix or a backslash are unusable, with one warning each (six in all, the first for slot 2).
// Slots outside the table, such as 8 and -1, are unusable as well.
TEST_F(FatFileTest, NamesAreTrimmedAndUnusableOnesReported) {
  FatImage image;
  image.names = {"  zdata_00.big  ", "\tzdata_01.big", "", "..", "../evil.big", "c:zdata.big", "a\\b.big", "."};
  TfifaFAT fat = LoadImage(image);
  EXPECT_EQ(fat.BigNames[0], "zdata_00.big");
  EXPECT_EQ(fat.BigNames[1], "zdata_01.big");
  EXPECT_TRUE(fat.UsableBigName(0));
  EXPECT_TRUE(fat.UsableBigName(1));
  for (int slot = 2; slot < 8; ++slot) EXPECT_FALSE(fat.UsableBigName(slot)) << fat.BigNames[slot];
  EXPECT_FALSE(fat.UsableBigName(8));
  EXPECT_FALSE(fat.UsableBigName(-1));
  EXPECT_EQ(recorder.Count(mkWarning), 6);
  EXPECT_THAT(recorder.events[0].text, HasSubstr("slot 2"));
  // Kept as read: the file stays as it was.
  FatImage saved = image;
  saved.names[0] = "zdata_00.big";
  saved.names[1] = "zdata_01.big";
  fat.Save();
  EXPECT_EQ(ReadBytes(path), saved.Bytes());
}

// Each malformed image gives the same "is not a valid FAT file" error and leaves BigNames and
// Entries as they were before Load.
TEST_F(FatFileTest, MalformedFilesAreRefusedWithoutTouchingTheObject) {
  auto bytesOf = [](auto change) {
    FatImage image;
    image.records = {Record20(1, 0, 1, 0, 0)};
    change(image);
    return image.Bytes();
  };
  std::vector<uint8_t> wrongMagic = bytesOf([](FatImage&) {});
  wrongMagic[1] = 'X';
  std::vector<uint8_t> shortHeader = {'B', 'F', 'A', 'T', 0, 0};
  std::vector<uint8_t> noSecondBlock = bytesOf([](FatImage&) {});
  // 12 header bytes + two 16-byte names + 8 bytes (separator and record width): the file ends
  // before the record count.
  noSecondBlock.resize(12 + 32 + 8);
  const std::vector<std::vector<uint8_t>> cases = {
      wrongMagic,
      shortHeader,
      noSecondBlock,
      bytesOf([](FatImage& i) { i.recordSize = 16; }),
      bytesOf([](FatImage& i) { i.recordSize = 0; }),
      bytesOf([](FatImage& i) { i.recordSize = -12; }),
      bytesOf([](FatImage& i) { i.nameCountOverride = 0x7FFFFFFF; }),
      bytesOf([](FatImage& i) { i.nameCountOverride = 0x80000000; }),
      bytesOf([](FatImage& i) { i.nameCountOverride = 3; }),  // names swallow the second block
  };
  for (size_t c = 0; c < cases.size(); ++c) {
    WriteFile(path, cases[c]);
    TfifaFAT fat(path, "fifa10");
    fat.BigNames = {"kept"};
    try {
      fat.Load();
      ADD_FAILURE() << "case " << c << " loaded";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), path + " is not a valid FAT file") << "case " << c;
    }
    EXPECT_EQ(fat.BigNames, std::vector<std::string>{"kept"});
    EXPECT_TRUE(fat.Entries.empty());
  }
  // A file that does not exist also throws.
  EXPECT_THROW(TfifaFAT(dir / "missing.fat", "fifa10").Load(), Error);
}

// In 12-byte records the index tops out at 65535, the archive number at 127 and the flag at 1. The
// first AddEntry uses those maxima and must pass; the second exceeds one of them, and Save names
// the bad value. The old file stays byte-identical and no temporary file is left.
TEST_F(FatFileTest, SaveRefusesValuesTheRecordCannotHoldAndKeepsTheOldFile) {
  TfifaFAT fat(path, "fifa08demo");
  fat.CreateEmpty();
  const std::vector<uint8_t> before = ReadBytes(path);
  TFatEntry entry;
  const struct {
    uint32_t index;
    uint8_t big;
    uint8_t compressed;
    const char* message;
  } cases[] = {
      {65536, 0, 0, "index 65536"},
      {0, 128, 0, "archive number 128"},
      {0, 0, 2, "compressed flag 2"},
  };
  for (const auto& c : cases) {
    // Clear empties the entries but keeps the 100 names from CreateEmpty, which is why BigNames[3]
    // can be assigned after it.
    fat.Clear();
    entry.index = 65535;
    fat.AddEntry(127, entry);  // the largest storable values pass
    entry.index = c.index;
    // `entry` is reused across cases, so its compressed flag carries over into the next case's
    // first AddEntry.
    entry.compressed = c.compressed;
    fat.AddEntry(c.big, entry);
    try {
      fat.Save();
      ADD_FAILURE() << c.message;
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left behind
  }
  fat.Clear();
  // A name longer than its 16-byte slot is refused. Exactly 16 characters fits with no terminator
  // and reads back intact.
  fat.BigNames[3] = "zdata_0003_long.big";
  EXPECT_THROW(fat.Save(), Error);
  fat.BigNames[3] = "sixteen_chars.bg";
  fat.Save();
  TfifaFAT reread(path, "");
  reread.Load();
  EXPECT_EQ(reread.BigNames[3], "sixteen_chars.bg");
}

// The existing file is read-only for its owner, yet Save still succeeds and the new contents can
// be read back.
TEST_F(FatFileTest, SaveReplacesAReadOnlyFile) {
  TfifaFAT fat(path, "fifa10");
  fat.CreateEmpty();
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  TFatEntry entry;
  entry.hash = 42;
  fat.AddEntry(3, entry);
  fat.Save();
  TfifaFAT reread(path, "fifa10");
  reread.Load();
  ASSERT_EQ(reread.Count, 1);
  EXPECT_EQ(reread.Entries[0].bigNumber, 3);
}

TEST_F(FatFileTest, LookupsReturnTheFirstMatchAndFollowChanges) {
  TfifaFAT fat(path, "fifa10");
  // No Load or CreateEmpty has run, so RecordSize is set by hand; FindByName hashes the name at
  // this width.
  fat.RecordSize = 20;
  EXPECT_EQ(fat.FindByName("a"), -1);
  EXPECT_EQ(fat.FindByPosition(0, 0), -1);
  TFatEntry entry;
  entry.hash = FatNameHash("data/a.fsh", 20);
  entry.index = 4;
  fat.AddEntry(1, entry);
  // Both records share a hash and index 4, so FindByName gives the earlier record, while
  // FindByPosition also matches on the archive number.
  fat.AddEntry(2, entry);  // same hash and position: later duplicates never win
  EXPECT_EQ(fat.FindByName("data/a.fsh"), 0);
  EXPECT_EQ(fat.FindByPosition(2, 4), 1);
  entry.hash = FatNameHash("data/b.fsh", 20);
  fat.AddEntry(1, entry);
  EXPECT_EQ(fat.FindByName("data/b.fsh"), 2);
  EXPECT_EQ(fat.FindByPosition(1, 4), 0);
  EXPECT_EQ(fat.Count, 3);

  // A hash changed in place is noticed at the next lookup of the old name.
  fat.Entries[0].hash = 0;
  EXPECT_EQ(fat.FindByName("data/a.fsh"), 1);
  fat.Entries[1].index = 9;
  EXPECT_EQ(fat.FindByPosition(2, 4), -1);
  EXPECT_EQ(fat.FindByPosition(2, 9), 1);

  // Clear resets Count and lookups; only entries added afterwards can be found.
  fat.Clear();
  EXPECT_EQ(fat.Count, 0);
  EXPECT_EQ(fat.FindByName("data/b.fsh"), -1);
  fat.AddEntry(0, entry);
  EXPECT_EQ(fat.FindByName("data/b.fsh"), 0);
  EXPECT_EQ(fat.FindByName("data/a.fsh"), -1);
}

}  // namespace
}  // namespace kovra
