#pragma once
// FSH ("SHPI") images carry text attachments, hash blocks of type 0x6F,
// whose last comma-separated field is the image's hash text. TFshFile finds
// these texts and rewrites them; RandomFshHash makes a new hash text.
//
// Every count, offset and length read from an image is checked against its
// data before use. A block's text must lie within the block: before the
// block its chain names next, or before the next block that starts after
// it (or the end of the data) for the last block of a chain.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "events/eventer.h"
#include "platform/stream.h"

namespace kovra {

struct TFshDirEntry {
  std::string tag;  // 4 characters
  uint32_t offset = 0;
};

class TFshFile {
 public:
  std::array<uint8_t, 16> Header{};
  std::vector<TFshDirEntry> Directory;
  // The hash text of every hash block found (directory order, then chain
  // order; a block reached again through another entry counts once).
  std::vector<std::string> Hashes;
  // For every hash block found, the stream position of its length field.
  std::vector<uint64_t> HashBlocks;
  uint64_t StartPosition = 0;
  // Receives StoreHash's warnings; may be null.
  TEventer* Eventer = nullptr;

  // Parses the image at the stream's position, which may be RefPack-packed
  // (it is then unpacked in memory and parsed there). The stream's position
  // is the same afterwards, also on Error. Raises Error "Not a FSH file"
  // when the data does not begin with "SHPI" or its directory does not fit,
  // and "Seeking FSH hash failed" when a block or text lies beyond the data;
  // hash blocks found before that point stay in Hashes and HashBlocks.
  // Errors of the RefPack decoder pass through for corrupt packed data.
  void Load(Stream& stream);

  // Replaces the last field of every hash block's text by `hash`, removes
  // every space from the new text and writes its length and bytes in place.
  // A new text that would not fit in its block is not written: the block
  // keeps its old text and a warning goes to Eventer. Returns the number of
  // blocks so kept. Does nothing when Load found no "SHPI" header. Raises
  // Error when Load parsed an unpacked copy of packed data (the caller must
  // store hashes into unpacked data) and when the stream is shorter than
  // Load saw it. The stream's position is StartPosition afterwards.
  size_t StoreHash(const std::string& hash, Stream& stream);

 private:
  std::vector<uint64_t> hashBlockEnds_;  // per hash block, the first byte its text must not reach
  bool parsedUnpackedCopy_ = false;
};

// "0x" and eight lower-case hexadecimal digits, drawn from the program's
// random generator (platform/random.h).
std::string RandomFshHash();

}  // namespace kovra
