// FSH hash blocks. The chains are walked first, recording every block, so
// that each text can be bounded by the block that follows it before any text
// is read; this also keeps the work linear in the data on hostile input.
#include "codec/fsh_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "codec/refpack.h"
#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/memory_stream.h"
#include "platform/random.h"

namespace kovra {

namespace {

// Only blocks of this type have their text read; blocks of every other type are still recorded,
// because their starts bound the texts of the hash blocks.
constexpr uint8_t kHashBlockType = 0x6F;
constexpr size_t kHeaderSize = 16;

const char kNotFsh[] = "Not a FSH file";
const char kSeekFailed[] = "Seeking FSH hash failed";

// Empty fields are dropped: "a,,b" gives {"a", "b"} and "" gives none. The loop runs while start
// <= size so the field after the last comma is taken; "a,b," still ends with "b".
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return fields;
}

uint32_t ReadLE32(Stream& stream) {
  uint8_t bytes[4];
  stream.ReadExact(bytes, sizeof bytes);
  return LoadLE32(bytes);
}

std::string ReadText(Stream& stream, uint32_t length) {
  std::string text(length, '\0');
  stream.ReadExact(text.data(), text.size());
  return text;
}

// start is the position of the block's 4-byte header, type its first byte, and next the upper 24
// bits of that header read as a little-endian word: the distance to the chain's next block, where
// 0 ends the chain.
struct Block {
  uint64_t start;
  uint8_t type;
  uint32_t next;
};

}  // namespace

void TFshFile::Load(Stream& stream) {
  StartPosition = stream.Position();
  StreamPositionKeeper restore(stream);
  Hashes.clear();
  HashBlocks.clear();
  hashBlockEnds_.clear();
  Directory.clear();
  Header = {};
  // Everything is reset first, so after an Error only what this call found remains.
  parsedUnpackedCopy_ = false;

  MemoryStream unpacked;
  Stream* parsed = &stream;
  // HashBlocks then holds positions in the unpacked copy rather than in `stream`, which is why
  // StoreHash refuses to write.
  if (IsRefPackStream(stream)) {
    DecompressStreamTo(stream, unpacked);
    parsed = &unpacked;
    parsedUnpackedCopy_ = true;
  }
  Stream& p = *parsed;
  const uint64_t base = p.Position();
  const uint64_t end = p.Size();
  const uint64_t available = end > base ? end - base : 0;

  if (available < kHeaderSize) throw Error(kNotFsh);
  p.ReadExact(Header.data(), Header.size());
  if (std::memcmp(Header.data(), "SHPI", 4) != 0) {
    Header = {};
    throw Error(kNotFsh);
  }
  const uint32_t count = LoadLE32(Header.data() + 8);
  // Each directory entry takes 8 bytes; dividing rather than multiplying cannot overflow. With 40
  // bytes available, 24 remain after the header, so at most 3 entries fit.
  if (count > (available - kHeaderSize) / 8) {
    Header = {};
    throw Error(kNotFsh);
  }
  std::vector<uint8_t> directory(size_t{count} * 8);
  p.ReadExact(directory.data(), directory.size());
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* entry = directory.data() + size_t{k} * 8;
    Directory.push_back({std::string(reinterpret_cast<const char*>(entry), 4), LoadLE32(entry + 4)});
  }

  // Walk every chain, recording its blocks in the order found; a block
  // reached before (chains that join) ends the chain there.
  std::vector<Block> blocks;
  std::set<uint64_t> starts;
  bool chainBroken = false;
  for (const auto& entry : Directory) {
    uint64_t start = base + entry.offset;
    for (;;) {
      if (start + 4 > end) {
        chainBroken = true;
        break;
      }
      // A start seen before ends the chain, so chains that join or loop back are walked only once.
      if (!starts.insert(start).second) break;
      uint8_t header[4];
      p.Seek(start);
      p.ReadExact(header, sizeof header);
      // Example: header bytes 6F 10 00 00 form the word 0x0000106F, giving type 0x6F and next 16.
      const uint32_t next = LoadLE32(header) >> 8;
      blocks.push_back({start, header[0], next});
      if (start + next > end) {
        chainBroken = true;
        break;
      }
      if (next == 0) break;
      start += next;
    }
    // The remaining entries are not walked, but the blocks already recorded still have their texts
    // read below before the Error is raised.
    if (chainBroken) break;
  }

  for (const Block& block : blocks) {
    if (block.type != kHashBlockType) continue;
    // Example: for a block at 100 with next 40, and another recorded block starting at 120, the
    // limit is 120.
    auto following = starts.upper_bound(block.start);
    uint64_t limit = following == starts.end() ? end : *following;
    if (block.next != 0) limit = std::min(limit, block.start + block.next);
    const uint64_t lengthPosition = block.start + 4;
    if (lengthPosition + 4 > limit) throw Error(kSeekFailed);
    p.Seek(lengthPosition);
    const uint32_t n = ReadLE32(p);
    // The stored length counts one byte beyond the text: n = 5 gives 4 text bytes, and n = 0 is
    // taken as an empty text.
    const uint32_t textLength = n == 0 ? 0 : n - 1;
    // The subtraction cannot wrap, because the check above ensures lengthPosition + 4 <= limit.
    if (textLength > limit - lengthPosition - 4) throw Error(kSeekFailed);
    HashBlocks.push_back(lengthPosition);
    hashBlockEnds_.push_back(limit);
    const std::vector<std::string> fields = SplitFields(ReadText(p, textLength));
    if (!fields.empty()) Hashes.push_back(fields.back());
  }
  if (chainBroken) throw Error(kSeekFailed);
}

size_t TFshFile::StoreHash(const std::string& hash, Stream& stream) {
  // A failed Load zeroes Header, so nothing is written after it.
  if (std::memcmp(Header.data(), "SHPI", 4) != 0) return 0;
  if (parsedUnpackedCopy_ && !HashBlocks.empty()) {
    throw Error("The FSH image is RefPack-packed: its hash can only be stored once it is unpacked");
  }
  size_t kept = 0;
  for (size_t k = 0; k < HashBlocks.size(); ++k) {
    const uint64_t position = HashBlocks[k];
    stream.Seek(position);
    const uint32_t n = ReadLE32(stream);
    // The text is read again from the stream, not taken from Hashes. A block with no fields is
    // skipped and not counted as kept.
    std::vector<std::string> fields = SplitFields(ReadText(stream, n == 0 ? 0 : n - 1));
    if (fields.empty()) continue;
    fields.back() = hash;
    std::string text;
    for (const auto& field : fields) text += (text.empty() ? "" : ",") + field;
    // Spaces are removed from every field, not only from the new hash.
    std::erase(text, ' ');
    const uint64_t room = hashBlockEnds_[k] - position - 4;
    if (text.size() > room) {
      ++kept;
      Report(Eventer, this, mkWarning,
             "FSH hash block at offset " + std::to_string(position - 4) + " keeps its text: the new text of " +
                 std::to_string(text.size()) + " bytes does not fit in its " + std::to_string(room) + " bytes");
      continue;
    }
    uint8_t length[4];
    // The length is the text size plus one, matching what Load subtracts.
    StoreLE32(length, static_cast<uint32_t>(text.size() + 1));
    stream.Seek(position);
    stream.Write(length, sizeof length);
    stream.Write(text.data(), text.size());
  }
  stream.Seek(StartPosition);
  return kept;
}

std::string RandomFshHash() {
  const uint32_t r1 = RandomU32();
  const uint32_t r2 = static_cast<uint32_t>(RandomBelow(65535));
  const uint32_t r3 = static_cast<uint32_t>(RandomBelow(10));
  const uint32_t r4 = static_cast<uint32_t>(RandomBelow(1000));
  // Signed 32-bit arithmetic with wrap-around, done on unsigned values; the
  // absolute value of the most negative number is itself.
  const uint32_t value = r1 - r2 + r3 * r4;
  // Example: 0xFFFFFFFF gives 1, while 0x80000000 stays 0x80000000.
  const uint32_t magnitude = (value & 0x80000000u) != 0 ? 0u - value : value;
  char text[16];
  // The result is always 10 characters, well within the 16-byte buffer.
  std::snprintf(text, sizeof text, "0x%08x", magnitude);
  return text;
}

}  // namespace kovra
