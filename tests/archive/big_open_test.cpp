// Opening archives, the offset repair, lookups and reading entry data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/big_archive.h"
#include "big_test_support.h"
#include "codec/refpack.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"

namespace kovra::test {
namespace {

using ::testing::HasSubstr;

// Both accepted magics survive a full round trip: Open reports the magic as read, and after
// Rebuild and Close the rewritten file still carries it, so neither magic is turned into the
// other.
TEST(BigOpen, KeepsTheMagicItRead) {
  TempDir dir;
  for (std::string magic : {"BIGF", "BIG4"}) {
    RawBig raw{magic, {{"a", 256, Bytes(10, 1)}}};
    WriteFile(dir / "x.big", BuildBig(raw));
    {
      // The inner block ends the archive object's life before the file is read back from disk.
      TfifaBIG big(dir / "x.big", "fifa10");
      big.Open();
      EXPECT_EQ(std::string(big.Header.Magic.begin(), big.Header.Magic.end()), magic);
      big.Rebuild();
      big.Close();
    }
    EXPECT_EQ(ReadDisk(ReadBytes(dir / "x.big")).magic, magic);
  }
}

// A lowercase magic is refused even with an otherwise sound 16-byte header (count 0, directory
// length 16), so the magic check is case-sensitive. A correct magic in a file shorter than a
// header is refused too, and so is an empty file, all with the same message.
TEST(BigOpen, RefusesAnythingButTheTwoMagics) {
  TempDir dir;
  for (std::vector<uint8_t> content : {std::vector<uint8_t>{'b', 'i', 'g', 'f', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
                                       std::vector<uint8_t>{'B', 'I', 'G', 'F', 0}, std::vector<uint8_t>{}}) {
    WriteFile(dir / "x.big", content);
    TfifaBIG big(dir / "x.big", "fifa10");
    try {
      big.Open();
      // Reached only if Open returned normally.
      FAIL() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), dir / "x.big" + " is not a regular .big file");
    }
  }
}

// A path with no file behind it throws, but an empty name opens as an archive with no entries.
TEST(BigOpen, MissingFileRaisesTheFileLayersError) {
  TempDir dir;
  TfifaBIG big(dir / "none.big", "fifa10");
  EXPECT_THROW(big.Open(), Error);
  TfifaBIG unnamed("", "fifa10");
  EXPECT_NO_THROW(unnamed.Open());
  EXPECT_EQ(unnamed.Count(), 0);
}

// Entries e3 and e4 have offset 0 and size 0, and Open fills them in from the following entry. e4
// takes e5's 768, then e3 takes e4's repaired 768. The notes come in that order, e4 before e3,
// which shows the walk runs backwards.
TEST(BigOpen, RepairsMissingOffsetsFromTheNextEntryBackwards) {
  TempDir dir;
  RawBig raw{"BIGF",
             {{"e1", 256, Bytes(4, 1)}, {"e2", 512, Bytes(4, 2)}, {"e3", 0, {}, 0}, {"e4", 0, {}, 0},
              {"e5", 768, Bytes(4, 5)}}};
  WriteFile(dir / "x.big", BuildBig(raw));
  CapturedEvents events;
  TfifaBIG big(dir / "x.big", "fifa10");
  // The eventer is attached before Open, since the correction notes are raised while opening.
  big.Eventer = &events.eventer;
  big.Open();
  EXPECT_EQ(big.Entries[2].Offset, 768u);
  EXPECT_EQ(big.Entries[3].Offset, 768u);
  std::string file = dir / "x.big";
  EXPECT_EQ(events.Texts(mkNote), (std::vector<std::string>{"File offset corrected for e4 in " + file,
                                                             "File offset corrected for e3 in " + file}));

  // The last entry has no following entry to copy from, so it takes the archive length that
  // BuildBig writes into the header, here 1000.
  raw.entries = {{"a", 256, Bytes(4, 1)}, {"last", 0, {}, 0}};
  raw.length = 1000;
  WriteFile(dir / "y.big", BuildBig(raw));
  TfifaBIG second(dir / "y.big", "fifa10");
  second.Open();
  EXPECT_EQ(second.Entries[1].Offset, 1000u);
}

// FindEntry decodes the [slash], [backslash] and [colon] forms before comparing. A plain "/"
// passes through unchanged, case must match, and of the two "dup" entries index 2 wins over 3.
TEST(BigOpen, FindEntryDecodesAndComparesExactlyFirstMatchWins) {
  TempDir dir;
  RawBig raw{"BIGF",
             {{"data/a.txt", 256, Bytes(3, 1)}, {"data\\a.txt", 512, Bytes(3, 2)}, {"dup", 768, Bytes(3, 3)},
              {"dup", 1024, Bytes(3, 4)}, {"c:x", 1280, Bytes(1, 5)}}};
  WriteFile(dir / "x.big", BuildBig(raw));
  TfifaBIG big(dir / "x.big", "fifa10");
  big.Open();
  EXPECT_EQ(big.FindEntry("data[slash]a.txt"), 0);
  EXPECT_EQ(big.FindEntry("data/a.txt"), 0);
  EXPECT_EQ(big.FindEntry("DATA/A.TXT"), -1);
  EXPECT_EQ(big.FindEntry("data[backslash]a.txt"), 1);
  EXPECT_EQ(big.FindEntry("dup"), 2);
  EXPECT_EQ(big.FindEntry("c[colon]x"), 4);
  EXPECT_EQ(big.FindEntry("missing"), -1);
  // An owner that edits the list directly still gets current answers.
  big.Entries[0].Name = "renamed";
  // The rename made directly in Entries is seen at once, so no stale index of names answers for
  // the old name.
  EXPECT_EQ(big.FindEntry("data/a.txt"), -1);
  big.Entries.push_back({"new", 0, 0});
  EXPECT_EQ(big.FindEntry("new"), 5);
}

// RawBig{} builds a bare 16-byte header: magic BIGF, size 16, count 0, directory length 16.
TEST(BigOpen, EmptyArchiveOpensWithAnEmptyDirectory) {
  TempDir dir;
  WriteFile(dir / "x.big", BuildBig(RawBig{}));
  TfifaBIG big(dir / "x.big", "fifa10");
  big.Open();
  EXPECT_EQ(big.Count(), 0);
  EXPECT_TRUE(big.Entries.empty());
}

// Layouts other tools write: every entry must still read back exactly.
TEST(BigOpen, ReadsForeignLayouts) {
  struct Case {
    const char* what;
    RawBig raw;
  };
  // The fields after the entries are count, directory length and file length. The two length-field
  // cases show that entries still read correctly whether that field says 0 or far too much. The
  // second case puts "a" at the unaligned offset 61 and pads the file to 2000 bytes.
  std::vector<Case> cases = {
      {"directory not in data order", {"BIGF", {{"b", 600, Bytes(50, 1)}, {"a", 100, Bytes(70, 2)}}}},
      {"gaps and unaligned data", {"BIGF", {{"a", 61, Bytes(33, 3)}, {"b", 999, Bytes(5, 4)}}, -1, -1, 2000}},
      {"directory length field zero", {"BIGF", {{"a", 300, Bytes(9, 5)}, {"b", 400, Bytes(9, 6)}}, -1, 0}},
      {"directory length field too large", {"BIGF", {{"a", 300, Bytes(9, 7)}}, -1, 0x7FFFFFFF}},
      {"backslashes and duplicate names",
       {"BIGF", {{"x\\y.bin", 256, Bytes(20, 8)}, {"x\\y.bin", 512, Bytes(21, 9)}}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "x.big", BuildBig(c.raw));
    TfifaBIG big(dir / "x.big", "fifa10");
    big.Open();
    // ASSERT rather than EXPECT, so a wrong count stops the loop before it indexes past either
    // list.
    ASSERT_EQ(big.Entries.size(), c.raw.entries.size()) << c.what;
    for (size_t i = 0; i < c.raw.entries.size(); ++i) {
      EXPECT_EQ(big.Entries[i].Name, c.raw.entries[i].name) << c.what;
      EXPECT_EQ(big.ReadEntry(static_cast<int32_t>(i)), c.raw.entries[i].data) << c.what;
    }
  }
}

// "long" declares 5000 bytes at 512, but the file ends at 522. Open accepts it; only reading
// fails, and the error names the entry.
TEST(BigOpen, DamagedEntriesFailWhenReadNotWhenOpened) {
  TempDir dir;
  RawBig raw{"BIGF", {{"good", 256, Bytes(10, 1)}, {"long", 512, Bytes(10, 2), 5000}}};
  WriteFile(dir / "x.big", BuildBig(raw));
  TfifaBIG big(dir / "x.big", "fifa10");
  big.Open();
  EXPECT_EQ(big.ReadEntry(0), raw.entries[0].data);
  try {
    big.ReadEntry(1);
    FAIL();
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("long"));
    EXPECT_THAT(e.what(), HasSubstr("runs past the end"));
  }
  // Extraction fails the same way and leaves no partial file named after the entry.
  EXPECT_THROW(big.ExtractEntry(1, dir.Path(), "", false, false), Error);
  EXPECT_FALSE(FileExists(dir / "long"));
  // SeekEntry refuses a negative index and any index at or past Count, here 2.
  for (int32_t bad : {-1, 2, 1000}) EXPECT_THROW(big.SeekEntry(bad), Error) << bad;
}

// The directory is 16 header bytes, then 8+2 for "a", then 8+9 for "bbbbbbbb". Cutting to 37 bytes
// keeps only "bbb". Open stops at the file's end despite the count, but any change that would
// write the directory back is refused, and Close leaves the bytes as they were.
TEST(BigOpen, DirectoryCutByTheEndOfTheFile) {
  TempDir dir;
  std::vector<uint8_t> file = BuildBig(RawBig{"BIGF", {{"a", 40, Bytes(4, 1)}, {"bbbbbbbb", 44, Bytes(4, 2)}}});
  // The file ends inside the second entry's name; the header also declares
  // far more entries than exist.
  file.resize(16 + 9 + 1 + 8 + 3);
  // The entry count at byte 8 is big-endian; all ones claims 4294967295 entries.
  StoreBE32(file.data() + 8, 0xFFFFFFFF);
  WriteFile(dir / "x.big", file);
  TfifaBIG big(dir / "x.big", "fifa10");
  big.Open();
  ASSERT_EQ(big.Count(), 2);
  EXPECT_EQ(big.Entries[1].Name, "bbb");
  EXPECT_THROW(big.ReadEntry(1), Error);
  MemoryStream data(Bytes(3, 3));
  EXPECT_THROW(big.ApplyChanges({0}, {&data}, {}), Error);
  EXPECT_THROW(big.Rebuild(), Error);
  big.Close();
  EXPECT_EQ(ReadBytes(dir / "x.big"), file);
}

// In memory that size marks an entry to drop; one read from a file must not
// vanish when the directory is written back.
TEST(BigOpen, SizeOfAllOnesIsUnreadableAndBlocksChanges) {
  TempDir dir;
  std::vector<uint8_t> file =
      BuildBig(RawBig{"BIGF", {{"a", 64, Bytes(4, 1)}, {"huge", 68, Bytes(4, 2), 0xFFFFFFFF}, {"c", 72, Bytes(4, 3)}}});
  WriteFile(dir / "x.big", file);
  TfifaBIG big(dir / "x.big", "fifa10");
  big.Open();
  // All three entries load, and the one after the all-ones entry still reads normally.
  ASSERT_EQ(big.Count(), 3);
  EXPECT_EQ(big.ReadEntry(2), Bytes(4, 3));
  EXPECT_THROW(big.ReadEntry(1), Error);
  EXPECT_THROW(big.Rebuild(), Error);
  // Writing the directory alone is refused as well, so the entry cannot be written back as
  // dropped.
  EXPECT_THROW(big.WriteDirectory(false), Error);
  MemoryStream data(Bytes(3, 3));
  // Even an addition that touches no existing entry is refused.
  EXPECT_THROW(big.ApplyChanges({}, {}, {{"new", &data}}), Error);
  big.Close();
  EXPECT_EQ(ReadBytes(dir / "x.big"), file);
}

// The whole file is RefPack-encoded. Open reports WasPacked and reads the decoded entries. Only
// reading leaves the packed file byte for byte as it was. A change goes to a copy, and Close packs
// that copy over the file. An unpacked archive reports false and is left untouched by Close.
TEST(BigOpen, PackedArchiveIsChangedInACopyAndPackedOverTheFileOnClose) {
  TempDir dir;
  std::vector<uint8_t> plain = BuildBig(RawBig{"BIGF", {{"a", 256, Bytes(300, 1)}}});
  // The plain archive holds 300 bytes at 256, so it is 556 bytes long before packing.
  const std::vector<uint8_t> packed = RefPackEncode(plain);
  WriteFile(dir / "p.big", packed);
  {
    TfifaBIG big(dir / "p.big", "fifa10");
    big.Open();
    EXPECT_TRUE(big.WasPacked);
    EXPECT_EQ(big.ReadEntry(0), Bytes(300, 1));
    big.ExtractEntry(0, dir.Path(), "out.bin", false, false);
    EXPECT_EQ(ReadBytes(dir / "out.bin"), Bytes(300, 1));
    big.Close();
  }
  EXPECT_EQ(ReadBytes(dir / "p.big"), packed);  // reading left it as it was

  {
    TfifaBIG big(dir / "p.big", "fifa10");
    big.Open();
    MemoryStream data(Bytes(10, 7));
    big.ApplyChanges({0}, {&data}, {});
    EXPECT_EQ(ReadBytes(dir / "p.big"), packed);  // untouched until Close
    EXPECT_EQ(big.ReadEntry(0), Bytes(10, 7));
    big.Close();
  }
  // After Close the file is RefPack again and reopens with the replaced data.
  EXPECT_TRUE(IsRefPackFile(dir / "p.big"));
  TfifaBIG reread(dir / "p.big", "fifa10");
  reread.Open();
  EXPECT_EQ(reread.ReadEntry(0), Bytes(10, 7));
  reread.Close();

  WriteFile(dir / "u.big", plain);
  {
    TfifaBIG big(dir / "u.big", "fifa10");
    big.Open();
    EXPECT_FALSE(big.WasPacked);
    big.Close();
  }
  EXPECT_EQ(ReadBytes(dir / "u.big"), plain);
}

}  // namespace
}  // namespace kovra::test
