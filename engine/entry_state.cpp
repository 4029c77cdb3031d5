/*
 * Computes an entry's state from either the bytes stored in an archive or data about to be written
 * there. The bytes are streamed once, in blocks of at most 1 MiB. ReadState folds each block into
 * a CRC-32 through JournalCrc and tests only the first block for RefPack. PlaceOf splits an
 * archive's file name into folder and name, which key the records.
 */
#include "engine/entry_state.h"

#include <algorithm>
#include <vector>

#include "archive/found_bytes.h"
#include "codec/refpack.h"
#include "platform/native_path.h"
#include "transaction/journal_format.h"

namespace kovra {
namespace {

constexpr size_t kReadBlock = size_t{1} << 20;

// CRC-32 and the first bytes of `size` bytes read from `stream`'s position.
void ReadState(Stream& stream, uint64_t size, EntryState& state) {
  // The buffer is never larger than the data, so a 10-byte entry allocates 10 bytes. A size of 0
  // reads nothing, sets Crc to 0 and leaves Compressed as it was.
  std::vector<uint8_t> block(static_cast<size_t>(std::min<uint64_t>(size, kReadBlock)));
  uint32_t crc = 0;
  bool first = true;
  for (uint64_t left = size; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    stream.ReadExact(block.data(), n);
    // RefPack is judged from the first block only: a 3 MiB entry is read as three blocks but
    // tested once.
    if (first) state.Compressed = IsRefPackData({block.data(), n});
    first = false;
    crc = JournalCrc(crc, {block.data(), n});
    left -= n;
  }
  state.Crc = crc;
}

}  // namespace

EntryState StoredEntryState(TfifaBIG& big, int32_t index) {
  // SeekEntry places big.Stream at the entry's data, so ReadState reads exactly Size bytes from
  // there.
  big.SeekEntry(index);
  const TBigEntry& entry = big.Entries[static_cast<size_t>(index)];
  EntryState state;
  state.Present = true;
  state.Size = entry.Size;
  state.Offset = entry.Offset;
  ReadState(*big.Stream, entry.Size, state);
  return state;
}

EntryState DataEntryState(Stream& data, uint64_t offset) {
  EntryState state;
  state.Present = true;
  state.Size = static_cast<uint32_t>(data.Size());
  state.Offset = offset;
  // Found bytes read once already were checked against their CRC-32; their
  // place may be written over since.
  if (const auto* found = dynamic_cast<const FoundBytesStream*>(&data); found && found->Verified()) {
    state.Crc = found->Found().Crc;
    state.Compressed = IsRefPackData(found->Head());
    return state;
  }
  // Reading from 0 and seeking back to 0 afterwards leaves the stream where the header promises to
  // leave it.
  data.Seek(0);
  ReadState(data, data.Size(), state);
  data.Seek(0);
  return state;
}

ArchivePlace PlaceOf(const TfifaBIG& big) { return {ExtractFilePath(big.FileName), ExtractFileName(big.FileName)}; }

}  // namespace kovra
