#pragma once
// The state of an archive entry's stored bytes (transaction/entry_records.h):
// size, CRC-32, RefPack flag and offset. Reading one entry's data is the
// only cost; the archive's other data is never read.
#include <string>

#include "archive/big_archive.h"
#include "platform/stream.h"
#include "transaction/entry_records.h"

namespace kovra {

// Entry `index` of `big` as it is now. Raises Error as TfifaBIG::SeekEntry
// does (an index outside the directory, data outside the file) and for a
// failed read.
EntryState StoredEntryState(TfifaBIG& big, int32_t index);
// The state `data` (read from position 0, which it is left at) would have
// as an entry at `offset`.
EntryState DataEntryState(Stream& data, uint64_t offset);

// Where an archive's entry records are kept: the folder of its file (with
// a final delimiter) and its name there.
struct ArchivePlace {
  std::string Folder;
  std::string Name;
};
ArchivePlace PlaceOf(const TfifaBIG& big);

}  // namespace kovra
