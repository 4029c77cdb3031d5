// Making a layout plan on the archive's own file: appended data first, then
// the data written over old space, the cut, and the directory last. The
// bytes it overwrites and the old length go to the running transaction's
// journal before the first write.
#include <algorithm>

#include "archive/big_archive.h"
#include "archive/big_layout_plan.h"
#include "archive/big_write_io.h"

namespace kovra {

void TfifaBIG::ApplyLayoutPlan(const TBigLayoutPlan& plan, const std::vector<Change>& changes,
                               const std::vector<TBigAddition>& additions) {
  FileStream& stream = *Stream;
  SaveBeforeOverwrite(plan.Overwritten);
  WriteProgress progress(Eventer, FileName, PlannedBytes(plan));
  const std::vector<TBigEntry> entriesBefore = Entries;
  const TBigHeader headerBefore = Header;
  const uint64_t directoryEndBefore = directoryEnd_;
  try {
    WriteLayoutPlan(plan, changes, additions);
  } catch (...) {
    // With the bytes kept, a failed write is put back and the archive is as
    // it was; without them it stays marked as interrupted.
    Transaction* transaction = CurrentTransaction();
    if (transaction && streamIsArchive_) {
      transaction->UndoOverwrites(FileName, stream);
      Entries = entriesBefore;
      Header = headerBefore;
      directoryEnd_ = directoryEndBefore;
      InvalidateLookup();
      interrupted_ = false;
    }
    directorySaved_ = false;
    throw;
  }
}

void TfifaBIG::WriteLayoutPlan(const TBigLayoutPlan& plan, const std::vector<Change>& changes,
                               const std::vector<TBigAddition>& additions) {
  FileStream& stream = *Stream;
  interrupted_ = true;
  for (const Change& change : changes) {
    if (change.data && change.data->Size() > 0) continue;
    Report(Eventer, this, mkDetail, "Deleting: " + Entries[static_cast<size_t>(change.index)].Name);
  }
  for (const TBigPlannedWrite& kept : plan.Kept) {
    const std::string& name = kept.Source == TBigWriteSource::Change
                                  ? Entries[static_cast<size_t>(changes[kept.Item].index)].Name
                                  : additions[kept.Item].Name;
    Report(Eventer, this, mkDetail, "Pointing back at its old data: " + name + " [at: " + std::to_string(kept.At) +
                                        ", size: " + std::to_string(kept.Size) + "]");
  }
  if (plan.AppendAt > plan.PadFrom) {
    stream.Seek(plan.PadFrom);
    big_io::WriteZeros(stream, plan.AppendAt - plan.PadFrom);
  }
  for (const TBigPlannedWrite& write : plan.Writes) {
    switch (write.Source) {
      case TBigWriteSource::Archive:
        Report(Eventer, this, mkDetail, "Moving: " + Entries[write.Item].Name);
        big_io::CopyWithin(stream, write.From, write.At, write.Size);
        break;
      case TBigWriteSource::Change: {
        const Change& change = changes[write.Item];
        const std::string& name = Entries[static_cast<size_t>(change.index)].Name;
        Report(Eventer, this, mkDetail,
               write.InPlace ? "In-BIG replacing: " + name + " [space: " + std::to_string(write.Space) +
                                   ", size: " + std::to_string(write.Size) + "]"
                             : "Replacing: " + name);
        stream.Seek(write.At);
        big_io::CopyWhole(*change.data, stream);
        break;
      }
      case TBigWriteSource::Addition:
        Report(Eventer, this, mkDetail, "Adding: " + additions[write.Item].Name);
        stream.Seek(write.At);
        big_io::CopyWhole(*additions[write.Item].Data, stream);
        break;
    }
    stream.Seek(write.At + write.Size);
    big_io::WriteZeros(stream, write.Zeros);
  }
  if (stream.Size() != plan.Length) big_io::SetSize(stream, plan.Length);
  // What is left of a longer old directory would read as stray names.
  if (directoryEnd_ > plan.DirectorySize) {
    stream.Seek(plan.DirectorySize);
    big_io::WriteZeros(stream, directoryEnd_ - plan.DirectorySize);
  }
  Entries = plan.Entries;
  InvalidateLookup();
  directorySaved_ = true;
  WriteDirectory(false);  // clears `interrupted_` once the directory is whole
  directorySaved_ = false;
}

}  // namespace kovra
