#pragma once
// Byte streams shared by the archive, codec and engine code: a file stream
// (platform/file_stream.h) and a memory stream (platform/memory_stream.h).
// Positions and sizes are 64-bit. A stream is owned by whoever created it;
// functions that are handed a stream never close or free it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kovra {

class Stream {
 public:
  virtual ~Stream() = default;
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Reads up to `n` bytes at the position and advances; returns the number
  // read, 0 at the end. Raises Error on an I/O failure.
  virtual size_t Read(void* buffer, size_t n) = 0;
  // Writes all `n` bytes at the position (extending the stream) or raises Error.
  virtual void Write(const void* buffer, size_t n) = 0;
  // Any position is allowed; writing past the end fills the gap with zeros.
  virtual void Seek(uint64_t position) = 0;
  virtual uint64_t Position() const = 0;
  virtual uint64_t Size() const = 0;
  // Cuts or extends (with zeros) the stream; the position is kept.
  virtual void SetSize(uint64_t size) = 0;
  virtual void Flush() {}

  // Reads exactly `n` bytes or raises Error ("unexpected end of data").
  void ReadExact(void* buffer, size_t n);
  void ReadExact(std::span<uint8_t> out) { ReadExact(out.data(), out.size()); }
  void Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // Everything from the position to the end.
  std::vector<uint8_t> ReadToEnd();
  // Copies `count` bytes from `source`'s position to this stream's position,
  // in large blocks; raises Error if `source` ends early.
  void CopyFrom(Stream& source, uint64_t count);
  // Writes `count` zero bytes.
  void WriteZeros(uint64_t count);
};

// Puts a stream's position back where it was when the scope ends, whether it
// ends normally or by an error.
class StreamPositionKeeper {
 public:
  explicit StreamPositionKeeper(Stream& stream) : stream_(stream), position_(stream.Position()) {}
  ~StreamPositionKeeper() { stream_.Seek(position_); }
  StreamPositionKeeper(const StreamPositionKeeper&) = delete;
  StreamPositionKeeper& operator=(const StreamPositionKeeper&) = delete;
  uint64_t Start() const { return position_; }

 private:
  Stream& stream_;
  uint64_t position_;
};

}  // namespace kovra
