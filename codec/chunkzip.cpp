// Chunkzip unpacking on zlib's inflate. Every length read from the file is
// checked against the bytes that remain before a buffer is sized from it.
#include "codec/chunkzip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "transaction/journaled_replace.h"

namespace kovra {

namespace {

constexpr char kMagic[8] = {'c', 'h', 'u', 'n', 'k', 'z', 'i', 'p'};
constexpr size_t kHeaderSize = 16;
// The output buffer grows by the chunk size, but never by less than the
// first bound nor, whatever the header claims, by more than the second.
constexpr size_t kMinimumStep = 4096;
constexpr size_t kMaximumStep = size_t{16} << 20;

class Inflater {
 public:
  Inflater() {
    if (inflateInit(&stream_) != Z_OK) throw Error("Error: zlib cannot start inflating");
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

[[noreturn]] void ChunkError(size_t chunk, uint64_t offset, const std::string& what) {
  throw Error("Error in chunkzip chunk " + std::to_string(chunk) + " at offset " + std::to_string(offset) + ": " +
              what);
}

// Inflates one complete zlib stream held in `packed` and appends its bytes to
// `out`, growing it by `step` bytes at a time.
void InflateChunk(std::span<const uint8_t> packed, size_t step, std::vector<uint8_t>& out, size_t chunk,
                  uint64_t offset) {
  Inflater inflater;
  z_stream& zs = inflater.Stream();
  zs.next_in = const_cast<Bytef*>(packed.data());
  zs.avail_in = static_cast<uInt>(packed.size());
  size_t produced = out.size();
  for (;;) {
    if (produced == out.size()) {
      // Deflate expands at most about 1032-fold: the input left bounds what
      // is worth allocating ahead.
      const size_t likely = std::max<size_t>(kMinimumStep, size_t{zs.avail_in} * 1032 + 256);
      out.resize(out.size() + std::min(step, likely));
    }
    const size_t room = std::min<size_t>(out.size() - produced, 1u << 30);
    zs.next_out = out.data() + produced;
    zs.avail_out = static_cast<uInt>(room);
    const int result = inflate(&zs, Z_NO_FLUSH);
    produced += room - zs.avail_out;
    if (result == Z_STREAM_END) break;
    if (result == Z_OK || result == Z_BUF_ERROR) {
      if (zs.avail_out == 0) continue;  // output full: grow and go on
      if (zs.avail_in == 0) ChunkError(chunk, offset, "its zlib stream does not end within its bytes");
      if (result == Z_OK) continue;
    }
    ChunkError(chunk, offset, zs.msg ? zs.msg : "invalid zlib data (code " + std::to_string(result) + ")");
  }
  out.resize(produced);
}

}  // namespace

bool IsChunkzipStream(Stream& stream) {
  const uint64_t start = stream.Position();
  uint8_t head[sizeof kMagic] = {};
  size_t got = 0;
  while (got < sizeof head) {
    size_t n = stream.Read(head + got, sizeof head - got);
    if (n == 0) break;
    got += n;
  }
  stream.Seek(start);
  return got == sizeof head && std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

bool IsChunkzipFile(const std::string& path) {
  if (!FileExists(path)) return false;
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  return IsChunkzipStream(file);
}

bool ChunkzipDecodeTo(Stream& source, Stream& target) {
  if (!IsChunkzipStream(source)) return false;
  const uint64_t start = source.Position();
  const uint64_t end = source.Size();
  if (end - start < kHeaderSize) {
    throw Error("Error in chunkzip header: " + std::to_string(end - start) + " bytes, 16 expected");
  }
  uint8_t header[kHeaderSize];
  source.ReadExact(header, sizeof header);
  const uint32_t chunkSize = LoadBE32(header + 12);

  std::vector<uint8_t> out;
  std::vector<uint8_t> packed;
  size_t chunk = 0;
  uint64_t offset = start + kHeaderSize;
  if (offset == end) throw Error("Error in chunkzip file: the header is followed by no chunk");
  while (offset < end) {
    ++chunk;
    const uint64_t relative = offset - start;
    if (end - offset < 4) ChunkError(chunk, relative, "its length is cut off");
    uint8_t lengthField[4];
    source.ReadExact(lengthField, sizeof lengthField);
    const uint32_t length = LoadBE32(lengthField);
    if (length > end - offset - 4) {
      ChunkError(chunk, relative,
                 "declares " + std::to_string(length) + " bytes but " + std::to_string(end - offset - 4) + " remain");
    }
    packed.resize(length);
    source.ReadExact(packed.data(), packed.size());
    size_t step = chunkSize != 0 ? chunkSize : (size_t{length} + 255) / 256 * 256;
    step = std::clamp(step, kMinimumStep, kMaximumStep);
    InflateChunk(packed, step, out, chunk, relative);
    offset += 4 + uint64_t{length};
  }
  target.Write(out.data(), out.size());
  target.Seek(0);
  return true;
}

void DecompressChunkzipFile(const std::string& path) {
  if (!FileExists(path)) return;
  MemoryStream unpacked;
  {
    FileStream file(path, OpenMode::Read, Share::DenyWrite);
    if (!ChunkzipDecodeTo(file, unpacked)) return;
  }
  JournaledReplaceFile replacement(path);
  replacement.Stream().Write(unpacked.Bytes().data(), unpacked.Bytes().size());
  replacement.Commit();
}

}  // namespace kovra
