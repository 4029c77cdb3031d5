// A journal read a record at a time from its file, keeping only where the
// saved bytes lie, is checked as a journal read whole is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "archive/big_test_support.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "transaction/journal_format.h"

namespace kovra {
namespace {

using ::testing::HasSubstr;

// The encoded journal, plus the file offset where record 2's saved bytes start, worked out by hand
// so the placed read's BytesAt can be checked against it.
struct Journal {
  std::vector<uint8_t> bytes;
  size_t bigPayloadAt = 0;  // where the large saved range's bytes begin
};

// A large saved range (read in several blocks) between small records, and
// a tail record past the committed length.
Journal MakeJournal() {
  std::vector<JournalRecord> records(4);
  records[0].Kind = JournalKind::OldLength;
  records[0].Path = "a.big";
  records[0].Number = 5000;
  records[1].Kind = JournalKind::SavedBytes;
  records[1].Path = "a.big";
  records[1].Number = 100;
  records[1].Bytes = test::Bytes(20, 7);
  records[2].Kind = JournalKind::SavedBytes;
  records[2].Path = "b.big";
  records[2].Number = 4096;
  // (5 << 19) + 3 = 2,621,443 bytes: two and a half 1 MiB blocks plus three, so checking this
  // range takes three blocks.
  records[2].Bytes = test::Bytes((size_t{5} << 19) + 3, 8);
  records[3].Kind = JournalKind::Kept;
  records[3].Path = "3";
  records[3].Target = "mod.txt";
  records[3].Bytes = {'n', 'o', 'w'};
  std::vector<uint8_t> body;
  Journal journal;
  for (const JournalRecord& record : records) {
    // The record head (kind 1 + size 4 + CRC 4 = 9), then the path's 4-byte length, the 5 bytes of
    // "b.big" and the 8-byte Number; the saved bytes follow. This is measured before the record is
    // appended, so body.size() is its start within the body.
    if (&record == &records[2]) journal.bigPayloadAt = kJournalHeaderSize + body.size() + 9 + 4 + 5 + 8;
    const std::vector<uint8_t> bytes = EncodeJournalRecord(record);
    body.insert(body.end(), bytes.begin(), bytes.end());
  }
  // The header's committed length ends after record 3, so the TempFile record appended below lands
  // in Tail, not in Committed.
  journal.bytes = EncodeJournalHeader(kJournalHeaderSize + body.size());
  journal.bytes.insert(journal.bytes.end(), body.begin(), body.end());
  JournalRecord tail;
  tail.Kind = JournalKind::TempFile;
  tail.Path = "~x.tmp";
  const std::vector<uint8_t> bytes = EncodeJournalRecord(tail);
  journal.bytes.insert(journal.bytes.end(), bytes.begin(), bytes.end());
  return journal;
}

// Placed mode through a FileStream: SavedBytes records carry BytesAt and BytesLength instead of
// their bytes.
ParsedJournal ReadPlaced(const std::string& path) {
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  return ParseJournal(file, path, SavedPayloads::Placed);
}

TEST(JournalFormat, APlacedReadKeepsWhereTheSavedBytesLie) {
  test::TempDir dir;
  const Journal journal = MakeJournal();
  test::WriteFile(dir / "journal", journal.bytes);
  // Held mode from memory, the reference the placed read is compared with.
  const ParsedJournal held = ParseJournal(journal.bytes, "journal");
  const ParsedJournal placed = ReadPlaced(dir / "journal");
  EXPECT_EQ(held.Payloads, SavedPayloads::Held);
  EXPECT_EQ(placed.Payloads, SavedPayloads::Placed);
  ASSERT_EQ(placed.Committed.size(), held.Committed.size());
  ASSERT_EQ(placed.Tail.size(), 1u);
  EXPECT_EQ(placed.Tail[0].Path, "~x.tmp");
  EXPECT_EQ(placed.Committed[2].BytesAt, journal.bigPayloadAt);
  for (size_t i = 0; i < held.Committed.size(); ++i) {
    SCOPED_TRACE(i);
    const JournalRecord& a = held.Committed[i];
    const JournalRecord& b = placed.Committed[i];
    EXPECT_EQ(a.Kind, b.Kind);
    EXPECT_EQ(a.Path, b.Path);
    EXPECT_EQ(a.Target, b.Target);
    EXPECT_EQ(a.Number, b.Number);
    // Both reads must agree on where the saved bytes lie and how many there are, though only the
    // held read holds them.
    EXPECT_EQ(a.BytesAt, b.BytesAt);
    EXPECT_EQ(a.BytesLength, b.BytesLength);
    if (a.Kind != JournalKind::SavedBytes) {
      EXPECT_EQ(a.Bytes, b.Bytes);
      continue;
    }
    EXPECT_TRUE(b.Bytes.empty());
    ASSERT_EQ(a.BytesLength, a.Bytes.size());
    // The held bytes must match the journal's own bytes at the offset the placed read reports.
    EXPECT_TRUE(std::equal(a.Bytes.begin(), a.Bytes.end(), journal.bytes.begin() + static_cast<std::ptrdiff_t>(b.BytesAt)));
  }
}

// Damage anywhere in a saved range, even in a block past the first, is
// found without holding it; so is a journal cut short.
TEST(JournalFormat, APlacedReadFindsTheDamageAReadOfTheWholeFinds) {
  const Journal journal = MakeJournal();
  struct Damage {
    const char* name;
    size_t at;  // the byte flipped; SIZE_MAX cuts the journal there instead
    size_t cut;
    const char* said;
  };
  // Relative to bigPayloadAt: +10 is in the first block, +(2 << 20) + 1 is in the third, +(5 <<
  // 19) + 2 is the last saved byte, and -10 is inside "b.big" (bytes -13 to -9). The cut at +1000
  // leaves the file shorter than its committed length.
  const std::vector<Damage> damages = {
      {"a saved byte in the first block", journal.bigPayloadAt + 10, SIZE_MAX, "is damaged at byte"},
      {"a saved byte in a later block", journal.bigPayloadAt + (size_t{2} << 20) + 1, SIZE_MAX, "is damaged at byte"},
      {"the last saved byte", journal.bigPayloadAt + (size_t{5} << 19) + 2, SIZE_MAX, "is damaged at byte"},
      {"the name of a saved range", journal.bigPayloadAt - 10, SIZE_MAX, "is damaged at byte"},
      {"cut within a saved range", SIZE_MAX, journal.bigPayloadAt + 1000, "is cut short"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<uint8_t> bytes = journal.bytes;
    // Flipping bit 0x20 changes one byte, so that record's payload CRC no longer matches.
    if (damage.at != SIZE_MAX) bytes[damage.at] ^= 0x20;
    if (damage.cut != SIZE_MAX) bytes.resize(damage.cut);
    test::TempDir dir;
    test::WriteFile(dir / "journal", bytes);
    std::string held;
    try {
      // The held parse gets the same name as the placed read, so the two error messages can be
      // compared whole below.
      ParseJournal(bytes, dir / "journal");
    } catch (const Error& e) {
      held = e.what();
    }
    EXPECT_THAT(held, HasSubstr(damage.said));
    try {
      ReadPlaced(dir / "journal");
      // Reached only when the placed read throws nothing.
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), held);
    }
  }
}

}  // namespace
}  // namespace kovra
