// Stored bytes read from where they were found: a file's range with saved
// ranges laid over it, checked against their CRC-32 as they are read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/big_test_support.h"
#include "archive/found_bytes.h"
#include "platform/error.h"
#include "transaction/journal_format.h"

namespace kovra {
namespace {

using ::testing::HasSubstr;

std::vector<uint8_t> ReadAll(Stream& stream, size_t block) {
  std::vector<uint8_t> bytes;
  stream.Seek(0);
  std::vector<uint8_t> buffer(block);
  while (size_t n = stream.Read(buffer.data(), buffer.size())) bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + n);
  return bytes;
}

TEST(FoundBytes, ReadsTheRangeWithItsPatchesAndChecksTheCrc) {
  test::TempDir dir;
  const std::vector<uint8_t> file = test::Bytes(1000, 9);
  test::WriteFile(dir / "old.big", file);
  // 300 bytes from 800: 200 from the file, then zeros past its end, with a
  // later patch laid over an earlier one.
  std::vector<uint8_t> expected(file.begin() + 800, file.end());
  expected.resize(300, 0);
  std::fill(expected.begin() + 10, expected.begin() + 30, 0xAA);
  std::fill(expected.begin() + 20, expected.begin() + 40, 0xBB);
  auto found = std::make_shared<FoundBytes>();
  found->Path = dir / "old.big";
  found->Offset = 800;
  found->Size = 300;
  found->Crc = JournalCrc(0, expected);
  // The patches' bytes lie amid others in a file of their own.
  std::vector<uint8_t> saved(5, 1);
  saved.insert(saved.end(), 20, 0xAA);
  saved.insert(saved.end(), 3, 2);
  saved.insert(saved.end(), 20, 0xBB);
  test::WriteFile(dir / "saved", saved);
  found->Patches = {{10, dir / "saved", 5, 20}, {20, dir / "saved", 28, 20}};
  found->What = "a.txt in old.big";
  EXPECT_TRUE(FoundBytesMatch(found));
  for (size_t block : {7u, 300u, 4096u}) {
    FoundBytesStream stream(found);
    EXPECT_EQ(ReadAll(stream, block), expected) << block;
    EXPECT_TRUE(stream.Verified());
    EXPECT_EQ(stream.Head(), std::vector<uint8_t>(expected.begin(), expected.begin() + 64));
  }

  // Bytes changed after they were found: the read that reaches the end
  // raises, and no state is taken from them.
  auto wrong = std::make_shared<FoundBytes>(*found);
  wrong->Crc ^= 1;
  EXPECT_FALSE(FoundBytesMatch(wrong));
  FoundBytesStream stream(wrong);
  std::vector<uint8_t> part(100);
  stream.ReadExact(part.data(), part.size());  // a pass that stops part-way checks nothing
  try {
    ReadAll(stream, 128);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_THAT(e.what(), HasSubstr("a.txt in old.big no longer have their CRC-32"));
  }
  EXPECT_FALSE(stream.Verified());
}

// A patch's file must hold its bytes, unlike the range's own file: one gone
// or cut short since they were found raises, whether checking or writing.
TEST(FoundBytes, APatchWhoseFileNoLongerHoldsItRaises) {
  for (const char* change : {"removed", "cut short"}) {
    SCOPED_TRACE(change);
    test::TempDir dir;
    test::WriteFile(dir / "old.big", test::Bytes(100, 3));
    test::WriteFile(dir / "saved", test::Bytes(50, 4));
    auto found = std::make_shared<FoundBytes>();
    found->Path = dir / "old.big";
    found->Size = 100;
    found->Patches = {{60, dir / "saved", 10, 40}};
    found->What = "a.txt in old.big";
    std::vector<uint8_t> expected = test::Bytes(100, 3);
    const std::vector<uint8_t> patch = test::Bytes(50, 4);
    std::copy(patch.begin() + 10, patch.end(), expected.begin() + 60);
    found->Crc = JournalCrc(0, expected);
    ASSERT_TRUE(FoundBytesMatch(found));
    if (std::string(change) == "removed") {
      std::filesystem::remove(dir / "saved");
    } else {
      test::WriteFile(dir / "saved", test::Bytes(49, 4));
    }
    EXPECT_THROW(FoundBytesMatch(found), Error);
    FoundBytesStream stream(found);
    try {
      ReadAll(stream, 4096);
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_THAT(e.what(), HasSubstr(dir / "saved"));
    }
    EXPECT_FALSE(stream.Verified());
  }
}

}  // namespace
}  // namespace kovra
