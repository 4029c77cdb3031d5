#pragma once
// Chunkzip: a 16-byte header ("chunkzip", 4 unused bytes, the chunk size as
// a 32-bit big-endian number) followed by chunks, each a 32-bit big-endian
// packed length and one complete zlib stream. The unpacked file is the
// chunks' inflated bytes in file order. The system only unpacks this form.
#include <string>

#include "platform/stream.h"

namespace kovra {

// True if the eight bytes at the stream's position are "chunkzip"; the
// position is unchanged afterwards.
bool IsChunkzipStream(Stream& stream);

// True if the file begins with "chunkzip"; false for a missing or shorter
// file. Opens the file for reading with full sharing and closes it.
bool IsChunkzipFile(const std::string& path);

// If `source` holds a chunkzip file at its position: writes the unpacked
// bytes to `target` at its position, sets `target`'s position to 0 and
// returns true. Otherwise writes nothing, leaves `source`'s position as it
// was and returns false. The whole file is unpacked before anything is
// written, so on Error `target` is unchanged. Raises Error (message beginning
// "Error") when a chunk's zlib data is invalid or ends before its stream
// does, and when the header is cut off, a chunk's length or data runs past
// the end, or no chunk follows the header. A chunk longer than the header's
// chunk size is accepted.
bool ChunkzipDecodeTo(Stream& source, Stream& target);

// If the file exists and begins with "chunkzip", replaces it with its
// unpacked bytes; otherwise does nothing. The file is read while other
// writers are kept out and replaced through a temporary file beside it,
// renamed over it only once the whole result is ready: on Error the file is
// unchanged.
void DecompressChunkzipFile(const std::string& path);

}  // namespace kovra
