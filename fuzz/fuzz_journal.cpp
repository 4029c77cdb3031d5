// Journals on arbitrary bytes: reading one either raises kovra::Error or
// gives records that encode back to exactly the bytes they were read from.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/error.h"
#include "transaction/journal_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  try {
    kovra::ParsedJournal journal = kovra::ParseJournal(bytes, "fuzz");
    std::vector<uint8_t> again = kovra::EncodeJournalHeader(kovra::kJournalHeaderSize);
    for (const kovra::JournalRecord& record : journal.Committed) {
      std::vector<uint8_t> encoded = kovra::EncodeJournalRecord(record);
      again.insert(again.end(), encoded.begin(), encoded.end());
    }
    // The committed part is exactly what was read before the tail.
    if (again.size() > size) std::abort();
    for (size_t i = kovra::kJournalHeaderSize; i < again.size(); ++i) {
      if (again[i] != data[i]) std::abort();
    }
  } catch (const kovra::Error&) {
  }
  return 0;
}
