/*
 * Serves an entry's stored bytes on demand from a range of one file, with the patch ranges laid
 * over it in list order, while keeping a running CRC-32 of the bytes read in order from the start.
 * Read zero-fills the requested span, copies what the range's own file still holds, then copies
 * each overlapping patch on top, so a later patch wins. The check state (crc_, crcDone_, head_)
 * moves on only when a read starts where the covered prefix ends. The read that reaches the end
 * closes every file, and FoundBytesMatch reads the same stream with the check off to compare the
 * CRC-32 itself.
 */
#include "archive/found_bytes.h"

#include <algorithm>
#include <cstring>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "transaction/journal_format.h"

namespace kovra {
namespace {

// Up to this many leading bytes are kept in head_ while the CRC-32 runs.
constexpr size_t kHeadSize = 64;

}  // namespace

FoundBytesStream::FoundBytesStream(std::shared_ptr<const FoundBytes> found, bool check)
    : found_(std::move(found)), check_(check) {}

size_t FoundBytesStream::Read(void* buffer, size_t n) {
  const FoundBytes& found = *found_;
  if (position_ >= found.Size) return 0;
  // Clamped to what is left: with Size 100, position 90 and n 50, only 10 bytes are read.
  n = static_cast<size_t>(std::min<uint64_t>(n, found.Size - position_));
  if (!opened_) {
    // A missing file leaves file_ null, so the whole range reads as zeros; opened_ stops the check
    // being repeated on every read.
    if (FileExists(found.Path)) {
      file_ = std::make_unique<FileStream>(found.Path, OpenMode::Read, Share::DenyNone);
      fileLength_ = file_->Size();
    }
    opened_ = true;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  // Zeroed first so any part past the end of the range's file stays zero.
  std::memset(out, 0, n);
  const uint64_t from = found.Offset + position_;
  if (file_ && from < fileLength_) {
    file_->Seek(from);
    // Only what the file holds is read: with fileLength_ 1000, from 990 and n 20, 10 bytes are
    // read and the last 10 stay zero.
    file_->ReadExact(out, static_cast<size_t>(std::min<uint64_t>(n, fileLength_ - from)));
  }
  for (const FoundBytes::Patch& patch : found.Patches) {
    const uint64_t start = std::max<uint64_t>(patch.At, position_);
    // The overlap of the patch with this read: a patch at 5 of length 10, read at position 0 with
    // n 8, gives start 5 and end 8, so 3 bytes go to out + 5 from patch.Offset.
    const uint64_t end = std::min<uint64_t>(patch.At + patch.Length, position_ + n);
    if (start >= end) continue;
    // Unlike the range's own file, a patch's must still hold all of it.
    std::unique_ptr<FileStream>& file = patchFiles_[patch.Path];
    if (!file) file = std::make_unique<FileStream>(patch.Path, OpenMode::Read, Share::DenyNone);
    const uint64_t from = patch.Offset + (start - patch.At);
    if (file->Size() < from + (end - start)) {
      throw Error("The stored bytes found for " + found.What + " can no longer be read from " + patch.Path +
                  ": it is cut short. Nothing is written from them");
    }
    file->Seek(from);
    file->ReadExact(out + (start - position_), static_cast<size_t>(end - start));
  }
  // A read from the start begins the check again: an earlier pass may have
  // stopped part-way (a comparison that found a difference).
  if (position_ == 0 && !verified_) {
    crc_ = 0;
    crcDone_ = 0;
    head_.clear();
  }
  // A read after a Seek elsewhere does not move the CRC-32 on, so out-of-order reads never raise a
  // mismatch; only a later pass from position 0 can finish the check.
  if (position_ == crcDone_) {
    if (head_.size() < kHeadSize) head_.insert(head_.end(), out, out + std::min<size_t>(n, kHeadSize - head_.size()));
    crc_ = JournalCrc(crc_, {out, n});
    crcDone_ += n;
    if (crcDone_ == found.Size) {
      if (check_ && crc_ != found.Crc) {
        throw Error("The stored bytes found for " + found.What + " no longer have their CRC-32 (" + found.Path +
                    "): nothing is written from them");
      }
      // With the check off a mismatch does not raise; it only leaves verified_ false.
      verified_ = crc_ == found.Crc;
    }
  }
  position_ += n;
  if (position_ >= found.Size) {
    // opened_ is reset too, so a read after seeking back opens the files again.
    file_.reset();
    opened_ = false;
    patchFiles_.clear();
  }
  return n;
}

void FoundBytesStream::Write(const void*, size_t) { throw Error("Stored bytes found for " + found_->What + " are read-only"); }

void FoundBytesStream::SetSize(uint64_t) { throw Error("Stored bytes found for " + found_->What + " are read-only"); }

bool FoundBytesMatch(std::shared_ptr<const FoundBytes> found) {
  constexpr size_t kBlock = size_t{1} << 20;
  FoundBytesStream stream(found, false);
  // Read in blocks of at most 1 MiB; a Size of 0 reads nothing.
  std::vector<uint8_t> block(std::min<size_t>(found->Size, kBlock));
  uint32_t crc = 0;
  for (uint64_t left = found->Size; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
    stream.ReadExact(block.data(), n);
    crc = JournalCrc(crc, {block.data(), n});
    left -= n;
  }
  return crc == found->Crc;
}

}  // namespace kovra
