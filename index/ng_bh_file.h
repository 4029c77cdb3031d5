#pragma once
// The next-generation .bh index beside an archive: the archive's directory
// without names, with unpacked sizes and 64-bit name hashes.
//
//   0   "ViV4"
//   4   file size, little-endian (16 + 20 * records)
//   8   record count without the closing record, big-endian
//   12  file size, big-endian
//   16  records of 20 bytes, big-endian: offset u32, size u32,
//       unpackedSize u32 (0 when not RefPack-packed), hash u64 (BhNameHash)
// The last record closes the table: offset = the archive's size, rest 0.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/big_archive.h"
#include "platform/byte_order.h"

namespace kovra {

struct TNGBHEntry {
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t unpackedSize = 0;
  uint64_t hash = 0;  // 0 in the closing record and in removed records
};
using TNGBHEntries = std::vector<TNGBHEntry>;

inline constexpr size_t kBhHeaderSize = 16;

// Both .bh layouts open with the same 16 bytes: the magic, the file size
// (little-endian), a count and the file size again (both big-endian).
inline void StoreBhHeader(uint8_t* p, const char (&magic)[5], uint32_t count, uint32_t fileSize) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(magic[i]);
  StoreLE32(p + 4, fileSize);
  StoreBE32(p + 8, count);
  StoreBE32(p + 12, fileSize);
}
inline constexpr size_t kNgBhRecordSize = 20;

class TNGBHFile {
 public:
  // Create: stores the name, reads nothing.
  explicit TNGBHFile(std::string fileName) : FileName(std::move(fileName)) {}

  std::string FileName;
  std::array<uint8_t, kBhHeaderSize> Header{};  // as read; Save writes its own
  TNGBHEntries Entries;                         // host order; the closing record last

  // Reads the header and count + 1 records. The magic is not checked.
  // Raises Error naming the file when it is shorter than its 16-byte header
  // or than its count promises (nothing is allocated from the count before
  // that check); file errors propagate. On Error the object is unchanged.
  void Load();

  // Writes header and Entries through a temporary file renamed over FileName
  // when complete; on Error the old file is untouched. Raises Error without
  // writing when Entries is empty (the closing record is missing) or the file
  // would not fit the 32-bit size fields.
  void Save();

  // Clears the hash of the first record (closing record included) whose hash
  // equals BhNameHash(name); the record keeps its place and sizes. False when
  // no record has that hash.
  bool DeleteRecord(const std::string& name);
};

// The records MakeBH writes for `big` as it is now, the closing one last:
// reads the first bytes of every entry (for its unpacked size), nothing
// else. Raises Error for an archive a .bh file cannot describe (4 GiB or
// more) and for a failed read.
TNGBHEntries NextGenerationBhRecords(TfifaBIG& big);

}  // namespace kovra
