#pragma once
// RefPack: the games' LZ77-style byte codec. A stream is a five-byte header
// (10 FB and the unpacked size as a 24-bit big-endian number) followed by
// commands that copy literal bytes and repeat bytes already produced.
//
// Decoding never reads past its input, never writes past the declared size
// and never reaches back before the start of the output: a stream that is
// truncated, reaches back too far, or would produce more or fewer bytes than
// its header declares raises Error. Encoding is deterministic: the same input
// always gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/memory_stream.h"
#include "platform/stream.h"

namespace kovra {

inline constexpr size_t kRefPackHeaderSize = 5;
// The header's size field has 24 bits: inputs must be smaller than this.
inline constexpr uint64_t kRefPackMaxInput = uint64_t{1} << 24;

// True when `data` begins with the RefPack signature 10 FB.
bool IsRefPackData(std::span<const uint8_t> data);

// The unpacked size stated by the header at the start of `data`. Raises Error
// when `data` is shorter than a header or lacks the signature.
uint32_t RefPackUnpackedSize(std::span<const uint8_t> data);

// Upper bound of the packed size of a valid stream that unpacks to
// `unpackedSize` bytes (whoever wrote it): poorly compressible data packs
// larger than it unpacks.
uint64_t RefPackMaxPackedSize(uint64_t unpackedSize);

// Decodes one stream; the result holds exactly the header's size in bytes.
// Bytes after the stream's end command are ignored. Raises Error on a missing
// header or signature and on every corruption named above.
std::vector<uint8_t> RefPackDecode(std::span<const uint8_t> packed);

// Encodes `data` (fewer than 2^24 bytes, else Error; nothing is produced).
std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data);
// Told how many input bytes are encoded, after each block of about
// kRefPackProgressBlock bytes (a match may run past a block's end); the last
// call tells the whole size. Called on the encoding thread.
using RefPackProgress = std::function<void(uint64_t done)>;
inline constexpr uint32_t kRefPackProgressBlock = 256 * 1024;
// The same encoding (the same bytes), telling `progress` as it goes.
std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data, const RefPackProgress& progress);
// The same bytes again, on up to `threads` threads (0: one per core), each
// parsing a segment of at least kRefPackMinSegment bytes; smaller inputs are
// encoded on the calling thread. `progress` may be empty; it is called on
// the calling thread only.
inline constexpr uint32_t kRefPackMinSegment = 1024 * 1024;
std::vector<uint8_t> RefPackEncode(std::span<const uint8_t> data, const RefPackProgress& progress,
                                   unsigned threads);

// True if the file's first two bytes are 10 FB; false for a shorter or
// missing file. Opens the file for reading with full sharing and closes it.
bool IsRefPackFile(const std::string& path);

// True if the two bytes at the stream's position are 10 FB; the position is
// the same afterwards.
bool IsRefPackStream(Stream& stream);

// If the file exists and is RefPack-packed, replaces it with the unpacked
// bytes; otherwise does nothing. The file is read while other writers are
// kept out and replaced through a temporary file beside it, renamed over it
// only when the whole result is ready: on any error the file is unchanged.
// Raises the file layer's errors (a file held by another process) and the
// decoder's.
void DecompressFile(const std::string& path);

// If the file exists and is NOT RefPack-packed, replaces it with its packed
// form (encoded on every core), in the same safe way; a packed file is never packed twice. Raises
// Error for a file of 2^24 bytes or more (the file is left as it is) and the
// file layer's errors.
void CompressFile(const std::string& path);
// Writes `plain` packed with RefPack (encoded on every core) as the new
// content of `path` (through a temporary file beside it). Raises Error for 16 MiB or more.
void WritePackedFile(const std::string& path, std::span<const uint8_t> plain);

// Decodes the whole stream from position 0 and replaces its contents with the
// unpacked bytes; afterwards its size is their number and its position 0.
// On Error the stream is unchanged.
void DecompressStream(Stream& stream);

// Encodes the whole stream from position 0 and replaces its contents with the
// packed bytes; the position is left at the end. On Error (input of 2^24
// bytes or more) the stream is unchanged.
void CompressStream(Stream& stream);

// If `source` holds a RefPack stream at its position, decodes it and writes
// the unpacked bytes to `target` at its position, then sets `target`'s
// position to 0 and returns true. Otherwise writes nothing and returns false.
// At most RefPackMaxPackedSize(declared size) bytes are read, bounded by the
// end of `source`. `source`'s position is restored in every case, also when
// Error is raised (a corrupt stream); `target` is then unchanged.
bool DecompressStreamTo(Stream& source, MemoryStream& target);

}  // namespace kovra
