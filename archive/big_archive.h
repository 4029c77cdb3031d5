#pragma once
// One BIG archive on disk: a header, a directory of named entries, then the
// entries' data.
//
// File layout (offsets from the start of the file):
//   0  magic "BIGF" or "BIG4" (kept as read, written back unchanged)
//   4  archive size, little-endian (informational, written, never read back)
//   8  entry count, big-endian
//  12  directory length, big-endian: 16 + the sum of the directory entries
//  16  directory entries: data offset (BE32), data size (BE32), name, 0 byte
// Archives laid out here pad the directory and every entry's data to a
// multiple of 256; changed in place, their data need not follow the
// directory order (archive/big_layout_plan.h).
//
// Reading is tolerant: nothing is checked on Open beyond the magic; an entry
// whose data lies outside the file raises an error when it is read.
// Modifying is strict: every change is validated before the first byte is
// written. Changes in place keep the bytes they overwrite in the running
// transaction's journal first; without one, only fitting replacements are
// made in place and every other change rewrites the archive through a
// temporary file beside it that replaces it by one atomic rename.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/big_change_preview.h"
#include "archive/name_encoding.h"
#include "events/eventer.h"
#include "archive/fat_entry.h"
#include "platform/file_stream.h"
#include "transaction/transaction.h"
#include "platform/stream.h"

namespace kovra {

// In memory `Size` == kBigDroppedSize marks an entry that the next
// WriteDirectory removes.
inline constexpr uint32_t kBigDroppedSize = 0xFFFFFFFF;
inline constexpr uint32_t kBigAlignment = 256;
inline constexpr uint32_t kBigHeaderSize = 16;

struct TBigEntry {
  std::string Name;     // as stored: no case folding, "/" and "\" distinct
  uint32_t Offset = 0;  // absolute position of the first data byte
  uint32_t Size = 0;    // stored bytes, or kBigDroppedSize
};

struct TBigHeader {
  std::array<char, 4> Magic{'B', 'I', 'G', 'F'};
  uint32_t ArchiveSize = kBigHeaderSize;
  uint32_t Count = 0;            // host order in memory
  uint32_t DirectoryLength = kBigHeaderSize;  // unpadded; host order in memory
};

// One addition of ApplyChanges. `Name` may use the flat-file words
// ("[slash]"...) and is decoded before it becomes the entry's name. The
// stream is owned by the caller; its whole content (from position 0) is used.
struct TBigAddition {
  std::string Name;
  kovra::Stream* Data = nullptr;
};

struct TBigLayoutPlan;
struct TBigLayoutRequest;
struct TBigChangePreview;

class TfifaBIG {
 public:
  // Create: no file access. `gameCode` (e.g. "fifa10") is used by GetFatEntry.
  TfifaBIG(const std::string& fileName, const std::string& gameCode);
  // Closes the streams and removes an unfinished temporary file. Does NOT
  // re-pack an archive that came RefPack-packed: that is Close()'s job, whose
  // failure must reach the caller.
  ~TfifaBIG();
  TfifaBIG(const TfifaBIG&) = delete;
  TfifaBIG& operator=(const TfifaBIG&) = delete;

  std::string FileName;
  TBigHeader Header;
  std::unique_ptr<FileStream> TempStream;   // open only during a rewrite
  std::string Id;                           // set and compared by the engine
  bool WasPacked = false;
  TEventer* Eventer = nullptr;              // may be null
  std::string TempFileName;
  std::string GameCode;
  std::unique_ptr<FileStream> Stream;       // the open archive (DenyWrite)
  std::vector<TBigEntry> Entries;           // directory order
  // ApplyChanges rewrites the archive without gaps rather than leave more
  // than this share (percent) of it unused; 0 rewrites on every change but
  // fitting replacements.
  uint32_t FreeSpacePercent = 25;

  int32_t Count() const { return static_cast<int32_t>(Header.Count); }
  // Why the directory as read must not be written back, "" when it may: it
  // is cut off by the end of the file, or holds an entry of size 4294967295.
  const std::string& Damage() const { return unchangeable_; }

  // Reads header and directory of FileName (nothing when it is empty) and
  // repairs data offsets of 0 (one mkNote event each). First completes or
  // undoes an interrupted run whose journal lies beside the archive
  // (mkNote events; an unreadable journal raises). The file is opened for
  // reading only and stays as it is - bytes, mode bits and times - until a
  // modifying member is called: that one first gives the owner write
  // permission (as Windows clears a read-only attribute). A RefPack-packed
  // archive is read and changed in an unpacked private copy, which Close
  // packs over the file in one rename.
  // Raises Error: "<FileName> is not a regular .big file" for a wrong magic
  // or a file shorter than the header;
  // file-layer errors unchanged. The entries are read from the file itself
  // (the header's directory length is not trusted). When the file ends
  // inside the directory, the entries read so far are kept (a cut entry with
  // its missing fields as 0, raising when read) and Count becomes their
  // number; such an archive, or one with an entry of size 4294967295, is
  // refused by every modifying member. Nothing is allocated beyond the
  // file's own size.
  void Open();

  // Index of the first entry whose Name equals DecodeName(name) byte for
  // byte, or -1. Average constant time.
  int32_t FindEntry(const std::string& name) const;

  // Why the entry's data cannot be read (its directory entry cut off by the
  // end of the file, size 4294967295, data running past the end of the
  // file), or "" when it can. Raises Error for an index outside 0..Count-1.
  std::string UnreadableReason(int32_t index);
  // Positions Stream at the entry's data. Raises Error for an index outside
  // 0..Count-1 or an entry whose data runs past the end of the file.
  void SeekEntry(int32_t index);
  // The entry's stored bytes (same checks as SeekEntry).
  std::vector<uint8_t> ReadEntry(int32_t index);

  // Writes the entry's data to DestDir/<OutName or entry name>. With
  // `createPaths` the name is split at "/" and "\" and its folders are
  // created; otherwise the name is flat-encoded into one file name. Names
  // that would leave DestDir (absolute, drive prefix, empty, "." or ".."
  // components) are skipped with an mkWarning event and return false.
  // With `decompress` a RefPack-packed output is unpacked in place. An
  // existing target keeps its mode bits (the owner's write bit added).
  // Raises Error for a bad index or data outside the file (before any file
  // is created) and for a file error (a name too long for the file system).
  bool ExtractEntry(int32_t index, const std::string& destDir, const std::string& outName,
                    bool decompress, bool createPaths);
  // An entry ExtractAll left out, and why.
  struct TSkippedEntry {
    std::string Name;
    std::string Reason;
  };
  // ExtractEntry for every entry in directory order. An entry that cannot be
  // written - a name refused for safety, data outside the archive, a name
  // the file system refuses - is left out and the others are still written;
  // no event is sent for it. Returns the entries left out.
  std::vector<TSkippedEntry> ExtractAll(const std::string& destDir, bool decompress, bool createPaths);

  // Creates (or truncates) FileName with an empty directory in memory.
  void CreateNew();
  // Writes header and directory at the start of the file, dropping entries
  // marked kBigDroppedSize; with `reserveSpace` first zero-fills the aligned
  // directory space. Raises Error when the directory would overrun the first
  // entry's data or the file would exceed 4 GiB - 1.
  void WriteDirectory(bool reserveSpace);

  // Replaces (stream), deletes (null stream) and adds entries in one batch.
  // Validates everything first (index range, duplicates, null additions,
  // 32-bit limits) and raises Error before writing anything. Fitting
  // replacements are written over their space; while a transaction runs (or
  // on the private copy of a packed archive), additions and replacements
  // that do not fit go after the end of the file and deletions leave unused
  // space (archive/big_layout_plan.h). The archive is laid out afresh
  // through a temporary file instead when its entries overlap, when more
  // than FreeSpacePercent of it would be unused, and, without a transaction,
  // for any change but fitting replacements. The directory order, names and
  // sizes are the same either way. A failure in place under a transaction
  // puts the overwritten bytes back. Empty data keeps its entry with size 0.
  // Streams are owned by the caller; the whole content of each is used.
  void ApplyChanges(const std::vector<int32_t>& replaceIndexes,
                    const std::vector<kovra::Stream*>& replaceStreams,
                    const std::vector<TBigAddition>& additions);
  // What ApplyChanges would do with the same batch when it runs under a
  // transaction, as every engine run does: the same checks (raising the
  // same errors, before anything is looked at) and the same layout decision,
  // with nothing written or made writable. An archive that is not open is
  // taken as the empty one the engine creates (CreateNew, then
  // WriteDirectory(true)).
  TBigChangePreview PreviewChanges(const std::vector<int32_t>& replaceIndexes,
                                   const std::vector<kovra::Stream*>& replaceStreams,
                                   const std::vector<TBigAddition>& additions) const;
  // Rewrites the archive without gaps: aligned directory, then every entry's
  // data in directory order, each padded to 256.
  void Rebuild();

  // Ends the work on the archive: closes Stream and, when the archive came
  // packed, was changed and no modification was interrupted, packs the
  // changed copy over the file. Raises the packing error. Further calls do
  // nothing.
  void Close();

  // Defined with the index code (index/).
  // The FAT record of entry `index`, its name hashed for records of
  // `recordSize` bytes (a FAT's own width); without it, for the width of
  // the archive's game code. Raises Error for an index outside the
  // directory or unreadable data.
  void GetFatEntry(int32_t index, TFatEntry& entry);
  void GetFatEntry(int32_t index, int32_t recordSize, TFatEntry& entry);
  // Writes the .bh file; false when it already held the same bytes and was
  // left as it is.
  bool WriteOffsetTable(const std::string& fileName);
  // The bytes WriteOffsetTable writes for the directory as it is now.
  std::vector<uint8_t> OffsetTableBytes() const;
  void MakeBH(const std::string& fileName);

 private:
  struct Change {
    int32_t index;
    kovra::Stream* data;  // null: delete
  };

  FileStream& ArchiveStream();
  // Before the first change: the archive reopened for writing (see Open).
  // Raises the file layer's errors; the archive stays readable then.
  void MakeWritable();
  void CheckIndex(int32_t index) const;
  void CheckReadable(int32_t index);
  // ExtractEntry's work; returns why a name is refused ("" when written).
  std::string ExtractOrRefuse(int32_t index, const std::string& destDir, const std::string& outName,
                              bool decompress, bool createPaths);
  void RequireWholeDirectory() const;
  uint64_t LowestDataOffset() const;
  void RebuildLookup() const;
  void InvalidateLookup() { lookupValid_ = false; }

  std::vector<Change> ValidateChanges(const std::vector<int32_t>& replaceIndexes,
                                      const std::vector<kovra::Stream*>& replaceStreams,
                                      const std::vector<TBigAddition>& additions) const;
  // The layout request of a batch over a file of this length whose
  // directory now ends at `directoryEnd`; raises for data too large.
  TBigLayoutRequest LayoutRequest(const std::vector<Change>& changes, const std::vector<TBigAddition>& additions,
                                  uint64_t fileLength, uint64_t directoryEnd) const;
  // True when the plan is made in the archive's own file; else the archive
  // is laid out afresh. `undoable`: a journal keeps what is overwritten.
  static bool KeepsLayout(const TBigLayoutPlan& plan, bool undoable);
  // Makes `plan` on Stream, the bytes it overwrites kept first.
  void ApplyLayoutPlan(const TBigLayoutPlan& plan, const std::vector<Change>& changes,
                       const std::vector<TBigAddition>& additions);
  void WriteLayoutPlan(const TBigLayoutPlan& plan, const std::vector<Change>& changes,
                       const std::vector<TBigAddition>& additions);
  // Writes every kept entry in directory order (with `changes` applied) and
  // the additions to a new file: the compact layout of Rebuild, used by
  // ApplyChanges when it does not change the archive in place.
  void LayOutAfresh(const std::vector<Change>& changes, const std::vector<TBigAddition>& additions);

  void CreateTempFile();
  // Closes and deletes an unfinished temporary file.
  void DiscardTempFile() noexcept;
  // After a rewrite that could not be put in place: the copy goes and the
  // archive's own file is held again.
  void AbandonRewrite() noexcept;
  // Writes `entries` as the directory of the temporary file, flushes it,
  // renames it over the archive and reopens Stream; then adopts `entries`.
  void ReplaceWithTempFile(std::vector<TBigEntry> entries);
  // The directory of a finished rewrite becomes the archive's.
  void AdoptRewrite(std::vector<TBigEntry> entries, uint64_t archiveSize);
  void WriteDirectoryTo(FileStream& target, const std::vector<TBigEntry>& entries, uint64_t archiveSize);

  mutable std::unordered_map<std::string, int32_t> lookup_;  // name -> first index
  mutable bool lookupValid_ = false;
  mutable size_t lookupBuiltFor_ = 0;
  // Entries from this index on were cut off by the end of the file.
  size_t wholeEntries_ = 0;
  bool directoryCut_ = false;
  // Why the directory as read must not be written back ("" when it may).
  std::string unchangeable_;
  uint64_t directoryEnd_ = kBigHeaderSize;  // end of the directory now on disk
  bool closed_ = false;
  bool interrupted_ = false;  // a modification failed after writing began
  bool writable_ = false;     // Stream may be written
  // Stream is the archive's own file, so a running transaction keeps the
  // bytes it overwrites (transaction/transaction.h).
  bool streamIsArchive_ = false;
  bool directorySaved_ = false;  // the directory's bytes are already kept for this write
  bool packedChanged_ = false;   // a packed archive's copy was changed; Close packs it over the file
  // The temporary file a packed archive is worked on in after a rewrite.
  std::string workingCopy_;
  // The read-only hold on a packed archive while Stream is its unpacked copy.
  std::unique_ptr<FileStream> archiveHold_;

  // Keeps what `ranges` of the archive's own file hold before they are
  // overwritten, when a transaction is running.
  void SaveBeforeOverwrite(std::initializer_list<ByteRange> ranges);
  void SaveBeforeOverwrite(std::span<const ByteRange> ranges);
  void DiscardWorkingCopy() noexcept;
};

// Rounds up to the next multiple of 256 (0 stays 0).
inline uint64_t AlignUp(uint64_t x) { return (x + kBigAlignment - 1) / kBigAlignment * kBigAlignment; }

// 16 + the sum of (9 + name length) over the entries not marked dropped.
uint64_t DirectorySize(const std::vector<TBigEntry>& entries);

}  // namespace kovra
