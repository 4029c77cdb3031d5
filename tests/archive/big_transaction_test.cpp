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
  // Replaces "two" with `size` bytes: 700 fits its space, 2000 moves it.
  void ReplaceTwo(size_t size) {
    TfifaBIG big(dir / "a.big", "fifa10");
    big.Open();
    MemoryStream data(Bytes(size, 9));
    big.ApplyChanges({1}, {&data}, {});
    big.Close();
  }
  TempDir dir;
  std::vector<uint8_t> original;
};

TEST_F(BigTransactionTest, ChangesReachTheArchiveOnlyAtTheCommit) {
  for (size_t size : {700u, 2000u}) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> changed;
    {
      Transaction abandoned;
      TransactionScope scope(abandoned);
      ReplaceTwo(size);
      changed = ReadBytes(dir / "a.big");
    }
    EXPECT_EQ(ReadBytes(dir / "a.big"), original);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.big"});

    Transaction transaction;
    {
      TransactionScope scope(transaction);
      ReplaceTwo(size);
    }
    // In place the bytes change at once (their old bytes are in the journal);
    // a rewrite waits beside the archive.
    if (size == 2000u) {
      EXPECT_EQ(ReadBytes(dir / "a.big"), original);
    }
    transaction.Commit();
    TfifaBIG big(dir / "a.big", "fifa10");
    big.Open();
    EXPECT_EQ(big.ReadEntry(1), Bytes(size, 9));
    EXPECT_EQ(big.ReadEntry(2), Bytes(300, 3));
    big.Close();
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.big"});
    WriteFile(dir / "a.big", original);
  }
}

TEST_F(BigTransactionTest, AnInPlaceWriteThatFailsMidwayIsPutBack) {
  for (uint64_t failAt = 1; failAt < 6; ++failAt) {
    SCOPED_TRACE(failAt);
    Transaction transaction;
    TransactionScope scope(transaction);
    TfifaBIG big(dir / "a.big", "fifa10");
    big.Open();
    MemoryStream one(Bytes(500, 7)), two(Bytes(800, 8));
    SetBigWriteFault(failAt);
    try {
      big.ApplyChanges({0, 1}, {&one, &two}, {});
    } catch (const Error&) {
    }
    SetBigWriteFault(0);
    EXPECT_EQ(big.ReadEntry(0), Bytes(600, 1));
    EXPECT_EQ(big.Entries[1].Size, 900u);
    big.Close();
    EXPECT_EQ(ReadBytes(dir / "a.big"), original);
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
    ReplaceTwo(2000);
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
