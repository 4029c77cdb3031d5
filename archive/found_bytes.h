#pragma once
// An entry's stored bytes described by where they lie instead of held in
// memory: a range of a file (the archive itself, or an old version of it
// kept in the history) with saved ranges (in the history's journals) laid
// over it, and the CRC-32 they must have. Read only when they are written;
// a read through to the end that does not give the CRC-32 raises, so wrong
// bytes never count as written.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_stream.h"
#include "platform/stream.h"

namespace kovra {

struct FoundBytes {
  // Size bytes of the file Path from Offset; what lies beyond the end of
  // the file (or all of it when there is no such file) reads as zeros.
  std::string Path;
  uint64_t Offset = 0;
  uint32_t Size = 0;
  uint32_t Crc = 0;
  // Length bytes of the file Path from Offset, laid over the range at At
  // (counted from its start); in this order, a later one over an earlier
  // one. Unlike the range's own file, that file must hold them all: a read
  // that cannot raises Error.
  struct Patch {
    uint64_t At = 0;
    std::string Path;
    uint64_t Offset = 0;
    uint64_t Length = 0;
  };
  std::vector<Patch> Patches;
  // The bytes lie untouched at Offset of the archive the entry goes back
  // to: when that archive is changed in place its directory may point at
  // them instead of copying them.
  bool InTargetArchive = false;
  // Names the bytes in the error a mismatch raises ("a.txt in x.big").
  std::string What;
};

// Reads a FoundBytes. With `check`, the read that reaches the end after
// reading every byte from the start in order raises Error when the CRC-32
// differs; one that gives it makes the stream Verified. The file is opened
// at the first read (shared: the archive may be open for writing meanwhile)
// and closed by the read that reaches the end, so that it does not hold an
// archive that is then replaced by a rename; so are the patches' files.
// Writing raises Error.
class FoundBytesStream final : public Stream {
 public:
  explicit FoundBytesStream(std::shared_ptr<const FoundBytes> found, bool check = true);

  const FoundBytes& Found() const { return *found_; }
  // Every byte was read in order and had the CRC-32; Head() then holds the
  // first bytes (up to 64), so the entry's state needs no second read.
  bool Verified() const { return verified_; }
  const std::vector<uint8_t>& Head() const { return head_; }

  size_t Read(void* buffer, size_t n) override;
  void Write(const void* buffer, size_t n) override;
  void Seek(uint64_t position) override { position_ = position; }
  uint64_t Position() const override { return position_; }
  uint64_t Size() const override { return found_->Size; }
  void SetSize(uint64_t size) override;

 private:
  std::shared_ptr<const FoundBytes> found_;
  bool check_;
  bool opened_ = false;
  std::unique_ptr<FileStream> file_;
  uint64_t fileLength_ = 0;
  std::map<std::string, std::unique_ptr<FileStream>> patchFiles_;
  uint64_t position_ = 0;
  uint64_t crcDone_ = 0;  // bytes from the start the running CRC-32 covers
  uint32_t crc_ = 0;
  bool verified_ = false;
  std::vector<uint8_t> head_;
};

// True when the bytes `found` describes have its CRC-32; raises Error when
// a file holding them cannot be read.
bool FoundBytesMatch(std::shared_ptr<const FoundBytes> found);

}  // namespace kovra
