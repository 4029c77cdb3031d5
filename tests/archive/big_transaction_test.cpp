// Archive changes inside a transaction: nothing the game reads changes until
// the commit, and an abandoned transaction leaves every file as it was.
#include <gtest/gtest.h>

#include "archive/big_archive.h"
#include "archive/big_write_io.h"
#include "big_test_support.h"
#include "codec/refpack.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/memory_stream.h"
#include "transaction/transaction.h"
#include "support/temp_dir.h"

namespace kovra::test {
namespace {

class BigTransactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeArchive(dir / "a.big", {{"one", Bytes(600, 1)}, {"two", Bytes(900, 2)}, {"three", Bytes(300, 3)}});
    original = ReadBytes(dir / "a.big");
  }
  // Replaces "two" with `size` bytes: 700 fits its space, 2000 moves it to
  // the end, or, with a free-space limit of 0, rewrites the archive.
  void ReplaceTwo(size_t size, uint32_t freeSpacePercent = 25) {
    TfifaBIG big(dir / "a.big", "fifa10");
    big.Open();
    big.FreeSpacePercent = freeSpacePercent;
    MemoryStream data(Bytes(size, 9));
    big.ApplyChanges({1}, {&data}, {});
    big.Close();
  }
  TempDir dir;
  std::vector<uint8_t> original;
};

TEST_F(BigTransactionTest, ChangesReachTheArchiveOnlyAtTheCommit) {
  struct Case {
    size_t size;
    uint32_t freeSpacePercent;
    bool rewritten;
  };
  for (const Case& c : {Case{700, 25, false}, Case{2000, 25, false}, Case{2000, 0, true}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.freeSpacePercent);
    {
      Transaction abandoned;
      TransactionScope scope(abandoned);
      ReplaceTwo(c.size, c.freeSpacePercent);
    }
    EXPECT_EQ(ReadBytes(dir / "a.big"), original);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.big"});

    Transaction transaction;
    {
      TransactionScope scope(transaction);
      ReplaceTwo(c.size, c.freeSpacePercent);
    }
    // In place the bytes change at once (their old bytes and the old length
    // are in the journal); a rewrite waits beside the archive.
    EXPECT_EQ(ReadBytes(dir / "a.big") == original, c.rewritten);
    transaction.Commit();
    TfifaBIG big(dir / "a.big", "fifa10");
    big.Open();
    EXPECT_EQ(big.ReadEntry(1), Bytes(c.size, 9));
    EXPECT_EQ(big.ReadEntry(2), Bytes(300, 3));
    big.Close();
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.big"});
    WriteFile(dir / "a.big", original);
  }
}

TEST_F(BigTransactionTest, AnInPlaceWriteThatFailsMidwayIsPutBack) {
  // Two fitting replacements; then a batch that appends, moves data out of
  // the growing directory's way, cuts nothing and deletes.
  const std::string longName(400, 'n');
  for (bool appends : {false, true}) {
    for (uint64_t failAt = 1;; ++failAt) {
      SCOPED_TRACE(testing::Message() << (appends ? "appending, " : "fitting, ") << "failure at step " << failAt);
      Transaction transaction;
      TransactionScope scope(transaction);
      TfifaBIG big(dir / "a.big", "fifa10");
      big.Open();
      big.FreeSpacePercent = 100;
      MemoryStream one(Bytes(500, 7)), two(Bytes(appends ? 2000 : 800, 8)), added(Bytes(3000, 6));
      std::vector<TBigAddition> additions;
      if (appends) additions.push_back({longName, &added});
      SetBigWriteFault(failAt);
      bool failed = false;
      try {
        big.ApplyChanges({0, 1, 2}, {&one, &two, appends ? nullptr : &one}, additions);
      } catch (const Error&) {
        failed = true;
      }
      SetBigWriteFault(0);
      if (!failed) {
        EXPECT_GT(failAt, 3u);
        break;
      }
      EXPECT_EQ(big.ReadEntry(0), Bytes(600, 1));
      EXPECT_EQ(big.Entries.size(), 3u);
      EXPECT_EQ(big.Entries[1].Size, 900u);
      EXPECT_EQ(big.FindEntry(longName), -1);
      big.Close();
      EXPECT_EQ(ReadBytes(dir / "a.big"), original);
    }
  }
}

TEST_F(BigTransactionTest, PackedArchiveIsPackedOverTheFileAtTheCommit) {
  const std::vector<uint8_t> packed = RefPackEncode(original);
  WriteFile(dir / "a.big", packed);
  Transaction transaction;
  {
    TransactionScope scope(transaction);
    ReplaceTwo(2000);
    EXPECT_EQ(ReadBytes(dir / "a.big"), packed);
  }
  transaction.Commit();
  ASSERT_TRUE(IsRefPackFile(dir / "a.big"));
  TfifaBIG big(dir / "a.big", "fifa10");
  big.Open();
  EXPECT_EQ(big.ReadEntry(1), Bytes(2000, 9));
  big.Close();
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.big"});
}

TEST_F(BigTransactionTest, ATargetHeldByAnotherRunStopsTheCommitAndChangesNothing) {
  Transaction transaction;
  {
    TransactionScope scope(transaction);
    ReplaceTwo(2000, 0);
  }
  {
    FileStream other(dir / "a.big", OpenMode::Read, Share::DenyWrite);
    EXPECT_THROW(transaction.Commit(), Error);
  }
  EXPECT_TRUE(transaction.Abandon().empty());
  EXPECT_EQ(ReadBytes(dir / "a.big"), original);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.big"});
}

}  // namespace
}  // namespace kovra::test
