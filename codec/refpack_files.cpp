// The file and stream functions through which the rest of the system uses
// RefPack. Files are rewritten through a temporary file beside them, so an
// error or a crash leaves the original whole.
#include <algorithm>
#include <string>

#include "codec/refpack.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "transaction/journaled_replace.h"

namespace kovra {

namespace {

// Reads at most two bytes, one at a time, so a stream shorter than two bytes gives a span of only
// the bytes read; the stream is left past them.
bool StartsWithSignature(Stream& stream) {
  uint8_t head[2] = {};
  size_t got = stream.Read(head, 1);
  if (got == 1) got += stream.Read(head + 1, 1);
  return IsRefPackData(std::span<const uint8_t>(head, got));
}

// Commit comes only after the whole write, so an exception from Write skips it.
void WriteReplacing(const std::string& path, std::span<const uint8_t> bytes) {
  JournaledReplaceFile replacement(path);
  replacement.Stream().Write(bytes.data(), bytes.size());
  replacement.Commit();
}

// Reads the whole stream from position 0; a memory stream's bytes are used
// in place.
std::span<const uint8_t> WholeStream(Stream& stream, std::vector<uint8_t>& holder) {
  // The returned span points into the memory stream or into holder; callers finish decoding or
  // encoding before ReplaceContents changes either.
  if (auto* memory = dynamic_cast<MemoryStream*>(&stream)) return memory->Bytes();
  stream.Seek(0);
  holder = stream.ReadToEnd();
  return holder;
}

void ReplaceContents(Stream& stream, std::vector<uint8_t>&& bytes) {
  if (auto* memory = dynamic_cast<MemoryStream*>(&stream)) {
    memory->Bytes() = std::move(bytes);
    memory->Seek(memory->Size());
    return;
  }
  // Writing over from 0 and then SetSize drops any old tail: 100 packed bytes replacing 300 plain
  // ones would otherwise leave the last 200.
  stream.Seek(0);
  stream.Write(bytes.data(), bytes.size());
  stream.SetSize(bytes.size());
}

}  // namespace

bool IsRefPackFile(const std::string& path) {
  // A missing file gives false instead of an exception; DenyNone lets the check run while others
  // hold the file open.
  if (!FileExists(path)) return false;
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  return StartsWithSignature(file);
}

bool IsRefPackStream(Stream& stream) {
  // The keeper restores the position on return, so the caller's position is unchanged.
  StreamPositionKeeper keep(stream);
  return StartsWithSignature(stream);
}

void DecompressFile(const std::string& path) {
  if (!FileExists(path)) return;
  std::vector<uint8_t> packed;
  {
    FileStream file(path, OpenMode::Read, Share::DenyWrite);
    if (!StartsWithSignature(file)) return;
    uint8_t header[kRefPackHeaderSize] = {0x10, 0xFB};
    // StartsWithSignature already consumed two bytes; the rest of the header follows them, and the
    // first two are set to the values Writer emits.
    file.ReadExact(header + 2, kRefPackHeaderSize - 2);
    // Bytes after the longest stream the header allows cannot belong to it.
    const uint64_t wanted = std::min(file.Size(), RefPackMaxPackedSize(RefPackUnpackedSize(header)));
    packed.resize(static_cast<size_t>(wanted));
    file.Seek(0);
    file.ReadExact(packed.data(), packed.size());
  }
  // The block has closed the DenyWrite handle before the replacement is written.
  WriteReplacing(path, RefPackDecode(packed));
}

void CompressFile(const std::string& path) {
  if (!FileExists(path)) return;
  std::vector<uint8_t> plain;
  {
    FileStream file(path, OpenMode::Read, Share::DenyWrite);
    if (StartsWithSignature(file)) return;
    const uint64_t size = file.Size();
    // Checked before reading, so an oversized file is never loaded.
    if (size >= kRefPackMaxInput) {
      throw Error("Cannot compress " + path + ": " + std::to_string(size) +
                  " bytes are too many for RefPack (at most 16777215)");
    }
    plain.resize(static_cast<size_t>(size));
    file.Seek(0);
    file.ReadExact(plain.data(), plain.size());
  }
  // 0 threads uses the hardware concurrency; the empty progress gives no callbacks.
  WriteReplacing(path, RefPackEncode(plain, {}, 0));
}

void WritePackedFile(const std::string& path, std::span<const uint8_t> plain) {
  if (plain.size() >= kRefPackMaxInput) {
    throw Error("Cannot compress " + path + ": " + std::to_string(plain.size()) +
                " bytes are too many for RefPack (at most 16777215)");
  }
  WriteReplacing(path, RefPackEncode(plain, {}, 0));
}

void DecompressStream(Stream& stream) {
  std::vector<uint8_t> holder;
  std::vector<uint8_t> plain = RefPackDecode(WholeStream(stream, holder));
  ReplaceContents(stream, std::move(plain));
  // Left at 0 so the caller reads the plain bytes; CompressStream instead ends at the end.
  stream.Seek(0);
}

void CompressStream(Stream& stream) {
  if (stream.Size() >= kRefPackMaxInput) {
    throw Error("Cannot RefPack-compress " + std::to_string(stream.Size()) +
                " bytes: the format holds at most 16777215");
  }
  std::vector<uint8_t> holder;
  std::vector<uint8_t> packed = RefPackEncode(WholeStream(stream, holder));
  ReplaceContents(stream, std::move(packed));
  stream.Seek(stream.Size());
}

bool DecompressStreamTo(Stream& source, MemoryStream& target) {
  StreamPositionKeeper keep(source);
  uint8_t header[kRefPackHeaderSize] = {};
  size_t got = 0;
  // Read may return fewer bytes than asked, so it is repeated until the header is full or the
  // stream ends.
  while (got < kRefPackHeaderSize) {
    size_t n = source.Read(header + got, kRefPackHeaderSize - got);
    if (n == 0) break;
    got += n;
  }
  if (!IsRefPackData(std::span<const uint8_t>(header, got))) return false;
  const uint32_t size = RefPackUnpackedSize(std::span<const uint8_t>(header, got));
  // Counted from the start position, so packed bytes inside a larger stream are read only up to
  // their largest possible size.
  const uint64_t available = source.Size() - keep.Start();
  std::vector<uint8_t> packed(static_cast<size_t>(std::min(available, RefPackMaxPackedSize(size))));
  source.Seek(keep.Start());
  source.ReadExact(packed.data(), packed.size());
  std::vector<uint8_t> plain = RefPackDecode(packed);
  target.Write(plain.data(), plain.size());
  // The plain bytes go at target's current position, then target is rewound to 0.
  target.Seek(0);
  return true;
}

}  // namespace kovra
