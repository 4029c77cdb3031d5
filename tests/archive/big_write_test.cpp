// Creating archives, batch changes and rebuilds: the layouts on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/big_archive.h"
#include "big_test_support.h"
#include "platform/error.h"
#include "platform/memory_stream.h"
#include "transaction/transaction.h"

namespace kovra::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A stream that only claims a size: the 32-bit limits are checked before any
// byte of it is read.
class HugeStream final : public kovra::Stream {
 public:
  // Read and Write throw, so a test that sees the size error proves the refusal came before any
  // byte was touched.
  explicit HugeStream(uint64_t size) : size_(size) {}
  size_t Read(void*, size_t) override { throw Error("read from a size-only stream"); }
  void Write(const void*, size_t) override { throw Error("write to a size-only stream"); }
  void Seek(uint64_t) override {}
  uint64_t Position() const override { return 0; }
  uint64_t Size() const override { return size_; }
  void SetSize(uint64_t) override {}

 private:
  uint64_t size_;
};

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// Every test works on x.big in its own temporary folder, with detail and note events captured.
class BigWrite : public ::testing::Test {
 protected:
  std::string Path() const { return dir / "x.big"; }
  std::vector<uint8_t> Disk() const { return ReadBytes(Path()); }
  // Opens the archive with the event capture attached.
  std::unique_ptr<TfifaBIG> OpenBig() {
    auto big = std::make_unique<TfifaBIG>(Path(), "fifa10");
    big->Eventer = &events.eventer;
    big->Open();
    return big;
  }
  // No temporary file from a rewrite may be left beside the archive.
  void ExpectOnlyTheArchiveInItsFolder() const { EXPECT_THAT(FolderNames(dir.Path()), ElementsAre("x.big")); }
  // As a run of the program changes archives: inside a committed transaction.
  template <typename Change>
  void InTransaction(Change&& change) {
    // The scope is closed before Commit, so every change made inside it is registered by then.
    Transaction transaction;
    {
      TransactionScope scope(transaction);
      change();
    }
    transaction.Commit();
  }

  TempDir dir;
  CapturedEvents events;
};

// Bytes 4-7 hold the archive size little-endian: 0,1,0,0 is 256. The count is 0 and the big-endian
// directory length is 0x10. Zeros pad the rest of the block.
TEST_F(BigWrite, NewArchiveIsOneBlockOf256Bytes) {
  TfifaBIG big(Path(), "fifa10");
  big.CreateNew();
  big.WriteDirectory(true);
  big.Close();
  std::vector<uint8_t> expected = {0x42, 0x49, 0x47, 0x46, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
  expected.resize(256, 0);
  EXPECT_EQ(Disk(), expected);
}

// A's space runs from 256 to B at 1280, which is 1024 bytes. 900 bytes fit, so they are written in
// place, the 124 bytes from 1156 to 1279 are zeroed, and B and the file size stay the same.
TEST_F(BigWrite, ReplacementThatFitsIsWrittenInPlace) {
  MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}});
  std::vector<uint8_t> before = Disk();
  auto big = OpenBig();
  MemoryStream data(Bytes(900, 9));
  big->ApplyChanges({0}, {&data}, {});
  big->Close();

  std::vector<uint8_t> after = Disk();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(Slice(after, 256, 900), Bytes(900, 9));
  EXPECT_EQ(Slice(after, 1156, 124), Zeros(124));
  EXPECT_EQ(Slice(after, 1280, 256), Slice(before, 1280, 256));
  EXPECT_THAT(ReadDisk(after).entries, ElementsAre(DiskEntry{"A", 256, 900}, DiskEntry{"B", 1280, 100}));
  EXPECT_THAT(events.Texts(mkDetail), ElementsAre("In-BIG replacing: A [space: 1024, size: 900]"));
  ExpectOnlyTheArchiveInItsFolder();
}

// 1500 bytes exceed the 1024-byte space, so the archive is rewritten. A's 1500 bytes pad to 1536,
// moving B to 1792; the 36 bytes from 1756 are zero, and B's 100 bytes pad the file to 2048.
TEST_F(BigWrite, ReplacementThatGrowsIsRelocatedThroughATemporaryFile) {
  MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}});
  auto big = OpenBig();
  MemoryStream data(Bytes(1500, 9));
  big->ApplyChanges({0}, {&data}, {});
  big->Close();

  std::vector<uint8_t> after = Disk();
  EXPECT_THAT(ReadDisk(after).entries, ElementsAre(DiskEntry{"A", 256, 1500}, DiskEntry{"B", 1792, 100}));
  EXPECT_EQ(Slice(after, 256, 1500), Bytes(1500, 9));
  EXPECT_EQ(Slice(after, 1756, 36), Zeros(36));
  EXPECT_EQ(Slice(after, 1792, 100), Bytes(100, 2));
  EXPECT_EQ(after.size(), 2048u);
  EXPECT_THAT(events.Texts(mkDetail), ElementsAre("Creating temporary file for " + Path(), "Replacing: A"));
  ExpectOnlyTheArchiveInItsFolder();
}

// B is last, so it grows in place. The reported space is 5000 rounded up to 5120, a multiple of
// 256. The file is cut at 1280+5120, dropping the 0x55 tail.
TEST_F(BigWrite, LastEntryGrowsInPlaceAndTheFileIsCutAfterItsPadding) {
  MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}});
  std::vector<uint8_t> file = Disk();
  file.resize(9000, 0x55);  // trailing bytes after the last entry go
  WriteFile(Path(), file);
  auto big = OpenBig();
  MemoryStream data(Bytes(5000, 9));
  big->ApplyChanges({1}, {&data}, {});
  big->Close();
  std::vector<uint8_t> after = Disk();
  EXPECT_EQ(after.size(), 1280u + 5120u);
  EXPECT_EQ(Slice(after, 1280, 5000), Bytes(5000, 9));
  EXPECT_THAT(events.Texts(mkDetail), ElementsAre("In-BIG replacing: B [space: 5120, size: 5000]"));
}

// B sits 200000 bytes after 256, with 0xAA filling the gap. After the 100-byte replacement,
// zeroing runs from 356 for 131071 bytes only, and the following gap bytes keep their 0xAA.
TEST_F(BigWrite, LargeGapGetsAtMost131071ZerosAndKeepsTheRest) {
  RawBig raw{"BIGF", {{"A", 256, Bytes(10, 1)}, {"B", 256 + 200000, Bytes(10, 2)}}};
  std::vector<uint8_t> file = BuildBig(raw);
  // A's 10 bytes end at 266, which is where the filler starts.
  std::fill(file.begin() + 266, file.begin() + 256 + 200000, 0xAA);
  WriteFile(Path(), file);
  auto big = OpenBig();
  MemoryStream data(Bytes(100, 9));
  big->ApplyChanges({0}, {&data}, {});
  big->Close();
  std::vector<uint8_t> after = Disk();
  EXPECT_EQ(Slice(after, 356, 131071), Zeros(131071));
  EXPECT_EQ(after[356 + 131071], 0xAA);
  EXPECT_EQ(after[256 + 199999], 0xAA);
}

// The 240-byte name pushes the directory past 256 bytes, to 16+249+10+10 = 285, so it takes 512.
// Dropping that entry shrinks the directory to 36 bytes in one 256 block and frees the entry's 512
// bytes, so b moves from 1024 to 256 and c from 1280 to 512.
TEST_F(BigWrite, DeletingTheFirstEntryMovesTheRestDownByItsSpaceAndTheDirectoryShift) {
  std::string longName(240, 'n');
  MakeArchive(Path(), {{longName, Bytes(300, 1)}, {"b", Bytes(10, 2)}, {"c", Bytes(20, 3)}});
  std::vector<uint8_t> before = Disk();
  ASSERT_THAT(ReadDisk(before).entries,
              ElementsAre(DiskEntry{longName, 512, 300}, DiskEntry{"b", 1024, 10}, DiskEntry{"c", 1280, 20}));
  auto big = OpenBig();
  big->ApplyChanges({0}, {nullptr}, {});
  big->Close();
  std::vector<uint8_t> after = Disk();
  // Directory space 512 -> 256 and entry 0's 512 bytes gone.
  EXPECT_THAT(ReadDisk(after).entries, ElementsAre(DiskEntry{"b", 256, 10}, DiskEntry{"c", 512, 20}));
  EXPECT_EQ(after.size(), 768u);
  // This one slice covers both b's and c's blocks, padding included.
  EXPECT_EQ(Slice(after, 256, 512), Slice(before, 1024, 512));
  EXPECT_THAT(events.Texts(mkDetail), ElementsAre("Creating temporary file for " + Path(), "Deleting: " + longName));
}

TEST_F(BigWrite, AdditionsFollowTheOldEndAndTheDataInTheDirectorysWayMovesThere) {
  struct Case {
    std::string nameB, nameC;
    std::vector<DiskEntry> entries;
    uint64_t length;
    std::vector<std::string> events;
  };
  const std::string longB(250, 'b'), longC(250, 'c');
  const std::vector<Case> cases = {
      // The old end (1000) padded to 1024; "a" stays where it is.
      {"b", "c", {{"a", 256, 100}, {"b", 1024, 10}, {"c", 1280, 300}}, 1792, {"Adding: b", "Adding: c"}},
      // A directory of 544 bytes needs the space "a" had: its data goes first.
      {longB, longC, {{"a", 1024, 100}, {longB, 1280, 10}, {longC, 1536, 300}}, 2048,
       {"Moving: a", "Adding: " + longB, "Adding: " + longC}},
  };
  // Case one adds after the old end of 1000, padded to 1024, and c's 300 bytes pad the file to
  // 1792. In case two the 544-byte directory needs 768 bytes, so "a" moves to 1024 first, then b
  // goes to 1280 and c to 1536, giving 2048.
  for (const Case& c : cases) {
    WriteFile(Path(), BuildBig(RawBig{"BIGF", {{"a", 256, Bytes(100, 1)}}, -1, -1, 1000}));
    events.events.clear();
    InTransaction([&] {
      auto big = OpenBig();
      big->FreeSpacePercent = 50;  // the 744 bytes after "a" stay unused
      MemoryStream b(Bytes(10, 2)), cc(Bytes(300, 3));
      big->ApplyChanges({}, {}, {{c.nameB, &b}, {c.nameC, &cc}});
      big->Close();
    });
    std::vector<uint8_t> after = Disk();
    EXPECT_EQ(ReadDisk(after).entries, c.entries);
    EXPECT_EQ(after.size(), c.length);
    // The header's size field must follow the new file length.
    EXPECT_EQ(ReadDisk(after).archiveSize, after.size());
    for (const DiskEntry& entry : c.entries) {
      EXPECT_EQ(Slice(after, entry.offset, entry.size), entry.name == "a" ? Bytes(100, 1)
                                                        : entry.name == c.nameB ? Bytes(10, 2)
                                                                                : Bytes(300, 3));
    }
    EXPECT_EQ(events.Texts(mkDetail), c.events);
    ExpectOnlyTheArchiveInItsFolder();
  }
}

// Addition names are decoded before they are stored: [slash] becomes "/" and [colon] becomes ":".
TEST_F(BigWrite, AdditionNamesAreDecoded) {
  MakeArchive(Path(), {{"data[slash]x[colon]y", Bytes(5, 1)}});
  EXPECT_EQ(ReadDisk(Disk()).entries[0].name, "data/x:y");
}

// An empty stream keeps A in the directory with size 0. It is still logged as a delete, and the
// rewrite gives A no space, so A and B both sit at 256.
TEST_F(BigWrite, EmptyReplacementKeepsTheEntryWithSizeZero) {
  MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}});
  auto big = OpenBig();
  MemoryStream empty;
  big->ApplyChanges({0}, {&empty}, {});
  big->Close();
  EXPECT_THAT(ReadDisk(Disk()).entries, ElementsAre(DiskEntry{"A", 256, 0}, DiskEntry{"B", 256, 100}));
  EXPECT_THAT(events.Texts(mkDetail), ElementsAre("Creating temporary file for " + Path(), "Deleting: A"));
}

TEST_F(BigWrite, MixedBatchInPlaceOrRewrittenHasTheSameDirectoryOrderNamesAndSizes) {
  struct Case {
    const char* what;
    bool transaction;
    uint32_t freeSpacePercent;
    std::vector<DiskEntry> entries;
    uint64_t length;
    std::vector<std::string> events;
  };
  // B outgrows its space even with C's bytes freed. In place, B's old space
  // and C's leave exactly a quarter of the file unused: still allowed.
  const std::vector<Case> cases = {
      {"in place", true, 25,
       {{"A", 256, 800}, {"B", 2560, 1100}, {"D", 2304, 50}, {"E", 3840, 40}}, 4096,
       {"Deleting: C", "Replacing: B", "Adding: E", "In-BIG replacing: A [space: 1024, size: 800]"}},
      {"too much unused", true, 20,
       {{"A", 256, 800}, {"B", 1280, 1100}, {"D", 2560, 50}, {"E", 2816, 40}}, 3072,
       {"Rewriting " + Path() + " without gaps: 1024 of its 4096 bytes would be unused, more than 20%",
        "Creating temporary file for " + Path(), "Replacing: A", "Replacing: B", "Deleting: C", "Adding: E"}},
      {"without a transaction", false, 25,
       {{"A", 256, 800}, {"B", 1280, 1100}, {"D", 2560, 50}, {"E", 2816, 40}}, 3072,
       {"Creating temporary file for " + Path(), "Replacing: A", "Replacing: B", "Deleting: C", "Adding: E"}},
  };
  // The original layout is A at 256, B at 1280, C at 1536 and D at 2304, 2560 bytes in all. In
  // place, A's 800 bytes fit its 1024. B needs 1100 but has 256+768, so it moves to 2560 (1280
  // bytes) and E lands at 3840. Without a transaction the archive is always rewritten compactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}, {"C", Bytes(600, 3)}, {"D", Bytes(50, 4)}});
    events.events.clear();
    auto change = [&] {
      auto big = OpenBig();
      big->FreeSpacePercent = c.freeSpacePercent;
      MemoryStream a(Bytes(800, 5)), b(Bytes(1100, 6)), e(Bytes(40, 7));
      // The indexes are out of order and matched to the streams by position; nullptr deletes C.
      big->ApplyChanges({1, 0, 2}, {&b, &a, nullptr}, {{"E", &e}});
      // With C removed, D moves up to index 2, so the addition E lands at index 3.
      EXPECT_EQ(big->FindEntry("C"), -1);
      EXPECT_EQ(big->FindEntry("E"), 3);
      big->Close();
    };
    if (c.transaction) {
      InTransaction(change);
    } else {
      change();
    }
    std::vector<uint8_t> after = Disk();
    ASSERT_EQ(ReadDisk(after).entries, c.entries);
    EXPECT_EQ(after.size(), c.length);
    EXPECT_EQ(Slice(after, c.entries[0].offset, 800), Bytes(800, 5));
    EXPECT_EQ(Slice(after, c.entries[1].offset, 1100), Bytes(1100, 6));
    EXPECT_EQ(Slice(after, c.entries[2].offset, 50), Bytes(50, 4));
    EXPECT_EQ(Slice(after, c.entries[3].offset, 40), Bytes(40, 7));
    EXPECT_EQ(events.Texts(mkDetail), c.events);
    ExpectOnlyTheArchiveInItsFolder();
  }
}

// The in-place change moves B's 700 bytes to the old end at 2304. Rebuild packs everything back: C
// goes to 2048 after B's 768, D to 2816, and the file is 3072 bytes.
TEST_F(BigWrite, MakeoverOfAnArchiveChangedInPlaceGivesTheCompactLayout) {
  MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}, {"C", Bytes(600, 3)}});
  InTransaction([&] {
    auto big = OpenBig();
    MemoryStream b(Bytes(700, 6)), d(Bytes(40, 7));
    big->ApplyChanges({1}, {&b}, {{"D", &d}});
    big->Close();
  });
  ASSERT_EQ(ReadDisk(Disk()).entries[1], (DiskEntry{"B", 2304, 700}));
  InTransaction([&] {
    auto big = OpenBig();
    big->Rebuild();
    big->Close();
  });
  std::vector<uint8_t> compact = Disk();
  EXPECT_EQ(ReadDisk(compact).entries,
            (std::vector<DiskEntry>{{"A", 256, 1000}, {"B", 1280, 700}, {"C", 2048, 600}, {"D", 2816, 40}}));
  EXPECT_EQ(compact.size(), 3072u);
  EXPECT_EQ(Slice(compact, 1280, 700), Bytes(700, 6));
  EXPECT_EQ(Slice(compact, 2048, 600), Bytes(600, 3));
}

// Rebuild keeps directory order, not data order. a goes to 256, b to 512, and c, with 0 bytes, to
// 1024 where the file ends, since an empty entry takes no block. A second Rebuild leaves identical
// bytes.
TEST_F(BigWrite, RebuildRemovesGapsAndASecondRebuildChangesNothing) {
  RawBig raw{"BIG4", {{"a", 1000, Bytes(10, 1)}, {"b", 100, Bytes(300, 2)}, {"c", 5000, Bytes(0, 3)}}, -1, -1, 7000};
  WriteFile(Path(), BuildBig(raw));
  {
    auto big = OpenBig();
    big->Rebuild();
    big->Close();
  }
  std::vector<uint8_t> once = Disk();
  EXPECT_THAT(ReadDisk(once).entries,
              ElementsAre(DiskEntry{"a", 256, 10}, DiskEntry{"b", 512, 300}, DiskEntry{"c", 1024, 0}));
  EXPECT_EQ(once.size(), 1024u);
  EXPECT_EQ(Slice(once, 512, 300), Bytes(300, 2));
  {
    auto big = OpenBig();
    big->Rebuild();
    big->Close();
  }
  EXPECT_EQ(Disk(), once);
  ExpectOnlyTheArchiveInItsFolder();
}

// The layout is a at 256, b at 512, c at 768 and d at 1024. The 0xEE bytes sit in a's padding and
// just after d; Rebuild zeroes them and reproduces the clean file.
TEST_F(BigWrite, RebuildZeroesPaddingThatHeldOtherBytes) {
  MakeArchive(Path(), {{"a", Bytes(100, 1)}, {"b", Bytes(200, 2)}, {"c", Bytes(256, 3)}, {"d", Bytes(1, 4)}});
  std::vector<uint8_t> clean = Disk();
  std::vector<uint8_t> dirty = clean;
  std::fill(dirty.begin() + 256 + 100, dirty.begin() + 512, 0xEE);  // after a
  dirty[1024 + 1 + 5] = 0xEE;                                         // after d
  WriteFile(Path(), dirty);
  auto big = OpenBig();
  big->Rebuild();
  big->Close();
  EXPECT_EQ(Disk(), clean);
}

// early's space runs from 300 to 1200, the next higher data, so its 900 bytes fit exactly. mid's
// space from 1200 to 2000 holds 800, so its 801 bytes move to the old end of 2100, padded to 2304,
// and take 1024 bytes.
TEST_F(BigWrite, ArchiveOutOfDataOrderIsChangedInPlace) {
  // Another tool's layout: data against the directory order, with gaps. An
  // entry's space runs to the next higher data, not to the next entry's.
  RawBig raw{"BIGF", {{"late", 2000, Bytes(100, 1)}, {"early", 300, Bytes(500, 2)}, {"mid", 1200, Bytes(9, 3)}}};
  WriteFile(Path(), BuildBig(raw));
  InTransaction([&] {
    auto big = OpenBig();
    big->FreeSpacePercent = 100;
    MemoryStream early(Bytes(900, 4)), mid(Bytes(801, 5));
    big->ApplyChanges({1, 2}, {&early, &mid}, {});
    big->Close();
  });
  std::vector<uint8_t> after = Disk();
  EXPECT_EQ(ReadDisk(after).entries,
            (std::vector<DiskEntry>{{"late", 2000, 100}, {"early", 300, 900}, {"mid", 2304, 801}}));
  EXPECT_EQ(Slice(after, 2000, 100), Bytes(100, 1));
  EXPECT_EQ(Slice(after, 300, 900), Bytes(900, 4));
  EXPECT_EQ(Slice(after, 2304, 801), Bytes(801, 5));
  EXPECT_EQ(after.size(), 2304u + 1024u);
  // The relocation is reported before the in-place write.
  EXPECT_THAT(events.Texts(mkDetail), ElementsAre("Replacing: mid", "In-BIG replacing: early [space: 900, size: 900]"));
}

// a's 300 bytes at 256 run into b at 512. The addition forces a compact rewrite that gives a 512
// bytes, copies b's 10 bytes from 512 to 768, and puts c at 1024.
TEST_F(BigWrite, OverlappingEntriesAreRewrittenCompactly) {
  RawBig raw{"BIGF", {{"a", 256, Bytes(300, 1)}, {"b", 512, Bytes(10, 2)}}};
  WriteFile(Path(), BuildBig(raw));
  InTransaction([&] {
    auto big = OpenBig();
    MemoryStream c(Bytes(20, 3));
    big->ApplyChanges({}, {}, {{"c", &c}});
    big->Close();
  });
  std::vector<uint8_t> after = Disk();
  EXPECT_EQ(ReadDisk(after).entries, (std::vector<DiskEntry>{{"a", 256, 300}, {"b", 768, 10}, {"c", 1024, 20}}));
  EXPECT_EQ(Slice(after, 768, 10), Slice(BuildBig(raw), 512, 10));
  EXPECT_THAT(events.Texts(mkDetail)[0], HasSubstr("without gaps: the data of b overlaps the data of a"));
}

// Each bad list is refused with a telling message, and Close afterwards leaves the file and folder
// unchanged. The size-only stream claims 0xFFFFFF00 bytes, which trips the 4 GiB limit whether it
// is added, relocated or grows the last entry.
TEST_F(BigWrite, BadChangeListsAreRefusedBeforeAnythingIsWritten) {
  MakeArchive(Path(), {{"A", Bytes(1000, 1)}, {"B", Bytes(100, 2)}});
  std::vector<uint8_t> before = Disk();
  MemoryStream data(Bytes(10, 3));
  HugeStream huge(0xFFFFFF00u);
  struct Case {
    const char* what;
    std::vector<int32_t> indexes;
    std::vector<kovra::Stream*> streams;
    std::vector<TBigAddition> additions;
    const char* message;
  };
  std::vector<Case> cases = {
      {"not found", {-1}, {&data}, {}, "outside"},
      {"past the end", {2}, {&data}, {}, "outside"},
      {"twice", {1, 0, 1}, {&data, &data, nullptr}, {}, "named twice"},
      {"lists of different length", {0}, {}, {}, "indexes"},
      {"addition without data", {}, {}, {{"x", nullptr}}, "no data"},
      {"addition beyond 4 GiB", {0}, {&data}, {{"x", &huge}}, "4 GiB"},
      {"relocation beyond 4 GiB", {0}, {&huge}, {}, "4 GiB"},
      {"last entry beyond 4 GiB", {1}, {&huge}, {}, "4 GiB"},
  };
  // Each case opens the archive afresh, so one refusal cannot affect the next.
  for (const Case& c : cases) {
    auto big = OpenBig();
    try {
      big->ApplyChanges(c.indexes, c.streams, c.additions);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message)) << c.what;
    }
    big->Close();
    EXPECT_EQ(Disk(), before) << c.what;
    ExpectOnlyTheArchiveInItsFolder();
  }
}

// After a refused index of 5 the same object still adds B. B lands at 512, after the 256-byte
// directory and A's 256-byte block, and reading its 700 bytes leaves the stream at 1212.
TEST_F(BigWrite, ObjectStaysUsableAfterARefusedChange) {
  MakeArchive(Path(), {{"A", Bytes(10, 1)}});
  auto big = OpenBig();
  MemoryStream data(Bytes(700, 3));
  EXPECT_THROW(big->ApplyChanges({5}, {&data}, {}), Error);
  big->ApplyChanges({}, {}, {{"B", &data}});
  EXPECT_EQ(big->ReadEntry(1), Bytes(700, 3));
  EXPECT_EQ(big->Stream->Position(), 256u + 256u + 700u);
}

}  // namespace
}  // namespace kovra::test
