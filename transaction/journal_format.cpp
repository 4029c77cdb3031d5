/*
 * Encodes journal headers and records, and parses a journal back into committed records and a
 * tail. A record is a kind byte, a 4-byte payload size, a CRC-32 of those five bytes, then the
 * payload and its own CRC-32. The header stores the committed length: Parse requires every record
 * before it to be whole, and reads records after it only until the first that fails. Parse reads
 * through a Source, either a span in memory or a Stream read in 1 MiB blocks. In placed mode, a
 * SavedBytes record keeps its path, number and the offset of its saved bytes, which are still
 * checksummed block by block.
 */
#include "transaction/journal_format.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "platform/byte_order.h"
#include "platform/error.h"

namespace kovra {
namespace {

// The header's first eight bytes. Parse rejects any other start as a file this program did not
// write.
constexpr char kMagic[8] = {'K', 'O', 'V', 'R', 'A', 'J', 'N', 'L'};

uint32_t Crc(const uint8_t* data, size_t size) { return JournalCrc(0, {data, size}); }

void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  out.insert(out.end(), b, b + 4);
}

void PutLE64(std::vector<uint8_t>& out, uint64_t v) {
  uint8_t b[8];
  StoreLE64(b, v);
  out.insert(out.end(), b, b + 8);
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  // Text lengths take four bytes here, unlike the two bytes of entry records.
  PutLE32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads a payload whose checksum matched; anything that still does not fit
// means the journal was written by something else.
class PayloadReader {
 public:
  PayloadReader(std::span<const uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}
  uint64_t LE64() { return LoadLE64(Take(8)); }
  uint32_t LE32() { return LoadLE32(Take(4)); }
  std::string Text() {
    uint32_t size = LoadLE32(Take(4));
    const uint8_t* p = Take(size);
    return std::string(reinterpret_cast<const char*>(p), size);
  }
  // Everything not yet taken: the variable-length tail of SavedBytes, Kept and After payloads. In
  // placed mode the payload handed in ends after the number, so this returns nothing.
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> rest(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), bytes_.end());
    pos_ = bytes_.size();
    return rest;
  }
  // A payload must be used up exactly. Leftover bytes mean a layout EncodeJournalRecord does not
  // produce.
  void End() const {
    if (pos_ != bytes_.size()) Fail();
  }

 private:
  const uint8_t* Take(uint64_t n) {
    // Compares n against what remains, so a 4-byte length read from the payload cannot overflow
    // pos_.
    if (n > bytes_.size() - pos_) Fail();
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += static_cast<size_t>(n);
    return p;
  }
  [[noreturn]] void Fail() const { throw Error("The journal " + name_ + " holds a record it cannot have written"); }

  std::span<const uint8_t> bytes_;
  const std::string& name_;
  size_t pos_ = 0;
};

// Fields are read in the order EncodeJournalRecord writes them for each kind, and End rejects any
// trailing byte.
JournalRecord DecodePayload(JournalKind kind, std::span<const uint8_t> payload, const std::string& name) {
  PayloadReader in(payload, name);
  JournalRecord record;
  record.Kind = kind;
  switch (kind) {
    case JournalKind::OldLength:
      record.Path = in.Text();
      record.Number = in.LE64();
      break;
    case JournalKind::SavedBytes:
      record.Path = in.Text();
      record.Number = in.LE64();
      record.Bytes = in.Rest();
      break;
    case JournalKind::TempFile:
      record.Path = in.Text();
      break;
    case JournalKind::Rename:
      record.Path = in.Text();
      record.Target = in.Text();
      break;
    case JournalKind::Install:
    case JournalKind::OldVersion:
      record.Path = in.Text();
      record.Target = in.Text();
      record.Number = in.LE64();
      record.Crc = in.LE32();
      break;
    case JournalKind::SetAside:
      record.Path = in.Text();
      record.Target = in.Text();
      break;
    case JournalKind::Commit:
      record.Number = in.LE64();
      record.Target = in.Text();
      break;
    case JournalKind::Member:
    case JournalKind::Drop:
      record.Path = in.Text();
      break;
    case JournalKind::Kept:
      record.Path = in.Text();
      record.Target = in.Text();
      record.Bytes = in.Rest();
      break;
    case JournalKind::After:
      record.Path = in.Text();
      record.Number = in.LE64();
      record.Bytes = in.Rest();
      // EncodeCheckedRanges writes each range as 8 + 8 + 4 bytes. After bytes that are not a whole
      // number of ranges are rejected.
      if (record.Bytes.size() % kAfterRangeSize != 0) throw Error("The journal " + name + " holds a damaged record");
      break;
    case JournalKind::Immediate:
      record.Target = in.Text();
      break;
    case JournalKind::Cut:
      record.Path = in.Text();
      record.Number = in.LE64();
      break;
    default:
      throw Error("The journal " + name + " holds a record of unknown kind " +
                  std::to_string(static_cast<unsigned>(kind)));
  }
  in.End();
  return record;
}

// Short means the bytes before the limit cannot hold the record; Damaged means a CRC does not
// match.
enum class RecordState { Whole, Short, Damaged };

// Where a journal's bytes come from: all of them in memory, or a file read
// a piece at a time.
class Source {
 public:
  virtual ~Source() = default;
  virtual uint64_t Size() const = 0;
  // `n` bytes at `at`, which lie within Size(); `buffer` may be used to hold them.
  virtual std::span<const uint8_t> Get(uint64_t at, size_t n, std::vector<uint8_t>& buffer) = 0;
};

class SpanSource final : public Source {
 public:
  explicit SpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  // The view lies in the caller's bytes, so the buffer goes unused. The precondition keeps subspan
  // in range.
  std::span<const uint8_t> Get(uint64_t at, size_t n, std::vector<uint8_t>&) override {
    return bytes_.subspan(static_cast<size_t>(at), n);
  }

 private:
  std::span<const uint8_t> bytes_;
};

// Records are asked for in order and are mostly small, so one read fills a
// block that serves many of them; each caller still gets its own copy.
class StreamSource final : public Source {
 public:
  explicit StreamSource(Stream& stream) : stream_(stream), size_(stream.Size()) {}
  uint64_t Size() const override { return size_; }
  std::span<const uint8_t> Get(uint64_t at, size_t n, std::vector<uint8_t>& buffer) override {
    // A request larger than a block is read straight into the caller's buffer and leaves the
    // cached block alone.
    if (n > kBlock) {
      buffer.resize(n);
      stream_.Seek(at);
      stream_.ReadExact(buffer.data(), n);
      return buffer;
    }
    // Refills when the request is not wholly inside the cached block. The new block starts at `at`
    // and stops at the end of the stream; since n is at most a block and at + n lies within the
    // size, it covers the request. The empty initial block makes the first request miss.
    if (at < blockAt_ || at + n > blockAt_ + block_.size()) {
      block_.resize(static_cast<size_t>(std::min<uint64_t>(kBlock, size_ - at)));
      blockAt_ = at;
      stream_.Seek(at);
      stream_.ReadExact(block_.data(), block_.size());
    }
    const uint8_t* from = block_.data() + (at - blockAt_);
    // Copied so the returned span stays valid after a later Get refills block_.
    buffer.assign(from, from + n);
    return buffer;
  }

 private:
  static constexpr size_t kBlock = size_t{1} << 20;
  Stream& stream_;
  const uint64_t size_;
  std::vector<uint8_t> block_;
  uint64_t blockAt_ = 0;
};

// One record at `pos`, which must end by `limit`.
RecordState ReadRecord(Source& source, uint64_t limit, uint64_t& pos, JournalRecord& record, const std::string& name,
                       SavedPayloads payloads) {
  // The callers call with pos below limit, so left does not wrap.
  const uint64_t left = limit - pos;
  if (left < 9) return RecordState::Short;
  uint8_t head[9];
  {
    std::vector<uint8_t> buffer;
    std::memcpy(head, source.Get(pos, 9, buffer).data(), 9);
  }
  // The head's own CRC guards the kind and the size, so a damaged size is never used to measure
  // the payload.
  if (LoadLE32(head + 5) != Crc(head, 5)) return RecordState::Damaged;
  const uint64_t payloadSize = LoadLE32(head + 1);
  // Payload, head and trailing CRC must all fit before limit. payloadSize is 64 bits wide, so the
  // sum cannot wrap.
  if (payloadSize + kJournalRecordOverhead > left) return RecordState::Short;
  const auto kind = static_cast<JournalKind>(head[0]);
  const uint64_t payloadAt = pos + 9;
  const bool placed = kind == JournalKind::SavedBytes && payloads == SavedPayloads::Placed;
  // Placed: only the name and the offset that open the payload are kept;
  // the saved bytes after them are checked a block at a time.
  uint64_t kept = payloadSize;
  // A SavedBytes payload opens with the path's 4-byte length, the path and the 8-byte number, so
  // kept = 12 + path length, e.g. 17 for "b.big". It is capped at payloadSize, and the length is
  // read only when the payload holds 4 bytes.
  if (placed && payloadSize >= 4) {
    std::vector<uint8_t> buffer;
    kept = std::min<uint64_t>(payloadSize, uint64_t{12} + LoadLE32(source.Get(payloadAt, 4, buffer).data()));
  }
  // This buffer, and the separate block and stored buffers below, keep payload valid until
  // DecodePayload. Another Get into the same buffer could overwrite or move it.
  std::vector<uint8_t> buffer;
  const std::span<const uint8_t> payload = source.Get(payloadAt, static_cast<size_t>(kept), buffer);
  uint32_t crc = JournalCrc(0, payload);
  {
    constexpr uint64_t kBlock = uint64_t{1} << 20;
    std::vector<uint8_t> block;
    // The CRC continues over the rest in 1 MiB pieces. Because JournalCrc chains, the result
    // equals a CRC over the whole payload. In held mode kept equals payloadSize and the loop does
    // not run.
    for (uint64_t at = kept; at < payloadSize;) {
      const size_t n = static_cast<size_t>(std::min(kBlock, payloadSize - at));
      crc = JournalCrc(crc, source.Get(payloadAt + at, n, block));
      at += n;
    }
  }
  {
    std::vector<uint8_t> stored;
    // The stored CRC lies before limit, as the size check above ensured.
    if (LoadLE32(source.Get(payloadAt + payloadSize, 4, stored).data()) != crc) return RecordState::Damaged;
  }
  // DecodePayload can still throw for a payload whose CRCs match but whose fields do not fit its
  // kind.
  record = DecodePayload(kind, payload, name);
  if (kind == JournalKind::SavedBytes) {
    // In held mode kept is payloadSize and Bytes holds the saved bytes, so BytesAt = payloadAt +
    // 12 + path length. In placed mode Bytes is empty and BytesAt = payloadAt + kept, the same
    // offset. BytesLength is the saved byte count either way.
    record.BytesAt = payloadAt + kept - record.Bytes.size();
    record.BytesLength = payloadSize - kept + record.Bytes.size();
  }
  // pos moves only past a whole record, so after a failure it still names that record's first
  // byte.
  pos += payloadSize + kJournalRecordOverhead;
  return RecordState::Whole;
}

ParsedJournal Parse(Source& source, const std::string& name, SavedPayloads payloads) {
  const uint64_t size = source.Size();
  uint8_t header[kJournalHeaderSize];
  // Header bytes are read only when the source holds them; otherwise the size test below throws
  // before header is used.
  if (size >= kJournalHeaderSize) {
    std::vector<uint8_t> buffer;
    std::memcpy(header, source.Get(0, kJournalHeaderSize, buffer).data(), kJournalHeaderSize);
  }
  if (size < kJournalHeaderSize || std::memcmp(header, kMagic, 8) != 0) {
    throw Error("The journal " + name + " is not a journal this program wrote, or its header is cut short");
  }
  // The header CRC covers its first 24 bytes: magic, version, four zero bytes and the committed
  // length.
  if (LoadLE32(header + 24) != Crc(header, 24)) throw Error("The journal " + name + " has a damaged header");
  const uint32_t version = LoadLE32(header + 8);
  if (version < kEarliestJournalVersion || version > kJournalVersion) {
    throw Error("The journal " + name + " was written by another version of this program");
  }
  const uint64_t committed = LoadLE64(header + 16);
  // A committed length beyond the file means the file was cut, e.g. 1000 bytes of a committed
  // 2000.
  if (committed < kJournalHeaderSize || committed > size) {
    throw Error("The journal " + name + " is cut short: " + std::to_string(size) + " bytes of " +
                std::to_string(committed) + " it had written");
  }
  ParsedJournal parsed;
  parsed.Version = version;
  parsed.Payloads = payloads;
  uint64_t pos = kJournalHeaderSize;
  // Every record before the committed length must be whole, and the last must end exactly there,
  // since limit is committed. The error gives the offset of the failing record.
  while (pos < committed) {
    JournalRecord record;
    if (ReadRecord(source, committed, pos, record, name, payloads) != RecordState::Whole) {
      throw Error("The journal " + name + " is damaged at byte " + std::to_string(pos));
    }
    parsed.Committed.push_back(std::move(record));
  }
  // The tail was being written when the run ended: whatever follows its
  // first incomplete record is ignored.
  while (pos < size) {
    JournalRecord record;
    try {
      // Tail records may be cut or damaged, and errors from DecodePayload are caught too. Any of
      // these ends the tail.
      if (ReadRecord(source, size, pos, record, name, payloads) != RecordState::Whole) break;
    } catch (const Error&) {
      break;
    }
    parsed.Tail.push_back(std::move(record));
  }
  return parsed;
}

}  // namespace

uint32_t JournalCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  uLong value = crc;
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  // zlib takes at most 4 GiB - 1 bytes a call.
  while (left > 0) {
    // 1 << 30 bytes a call fits in uInt. Passing the running value lets a CRC continue across
    // calls, as ReadRecord does block by block.
    const uInt chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    value = crc32(value, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(value);
}

// 32 bytes: magic, version, four zero bytes, the committed length, a CRC-32 of those 24 bytes, and
// four more zero bytes. Parse reads the same offsets.
std::vector<uint8_t> EncodeJournalHeader(uint64_t committedLength) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  PutLE32(out, kJournalVersion);
  PutLE32(out, 0);
  PutLE64(out, committedLength);
  PutLE32(out, Crc(out.data(), out.size()));
  PutLE32(out, 0);
  return out;
}

std::vector<uint8_t> EncodeJournalRecord(const JournalRecord& record) {
  std::vector<uint8_t> payload;
  switch (record.Kind) {
    case JournalKind::OldLength:
      PutText(payload, record.Path);
      PutLE64(payload, record.Number);
      break;
    case JournalKind::SavedBytes:
      PutText(payload, record.Path);
      PutLE64(payload, record.Number);
      payload.insert(payload.end(), record.Bytes.begin(), record.Bytes.end());
      break;
    case JournalKind::TempFile:
      PutText(payload, record.Path);
      break;
    case JournalKind::Rename:
      PutText(payload, record.Path);
      PutText(payload, record.Target);
      break;
    case JournalKind::Install:
    case JournalKind::OldVersion:
      PutText(payload, record.Path);
      PutText(payload, record.Target);
      PutLE64(payload, record.Number);
      PutLE32(payload, record.Crc);
      break;
    case JournalKind::SetAside:
      PutText(payload, record.Path);
      PutText(payload, record.Target);
      break;
    case JournalKind::Commit:
      PutLE64(payload, record.Number);
      PutText(payload, record.Target);
      break;
    case JournalKind::Member:
    case JournalKind::Drop:
      PutText(payload, record.Path);
      break;
    case JournalKind::Kept:
      PutText(payload, record.Path);
      PutText(payload, record.Target);
      payload.insert(payload.end(), record.Bytes.begin(), record.Bytes.end());
      break;
    case JournalKind::After:
      PutText(payload, record.Path);
      PutLE64(payload, record.Number);
      payload.insert(payload.end(), record.Bytes.begin(), record.Bytes.end());
      break;
    case JournalKind::Immediate:
      PutText(payload, record.Target);
      break;
    case JournalKind::Cut:
      PutText(payload, record.Path);
      PutLE64(payload, record.Number);
      break;
  }
  // Keeps the payload size plus overhead within 32 bits, since the size field has four bytes.
  if (payload.size() > UINT32_MAX - kJournalRecordOverhead) throw Error("A journal record is too large");
  std::vector<uint8_t> out;
  out.reserve(payload.size() + kJournalRecordOverhead);
  out.push_back(static_cast<uint8_t>(record.Kind));
  PutLE32(out, static_cast<uint32_t>(payload.size()));
  // A CRC of the kind byte and the size field only, matching the head check in ReadRecord.
  PutLE32(out, Crc(out.data(), 5));
  out.insert(out.end(), payload.begin(), payload.end());
  PutLE32(out, Crc(payload.data(), payload.size()));
  return out;
}

std::vector<uint8_t> EncodeCheckedRanges(std::span<const CheckedRange> ranges) {
  std::vector<uint8_t> out;
  out.reserve(ranges.size() * kAfterRangeSize);
  for (const CheckedRange& range : ranges) {
    PutLE64(out, range.Offset);
    PutLE64(out, range.Length);
    PutLE32(out, range.Crc);
  }
  return out;
}

std::vector<CheckedRange> DecodeCheckedRanges(std::span<const uint8_t> bytes) {
  std::vector<CheckedRange> ranges;
  // Reads whole ranges only; trailing bytes fewer than one range are skipped.
  for (size_t at = 0; at + kAfterRangeSize <= bytes.size(); at += kAfterRangeSize) {
    ranges.push_back({LoadLE64(bytes.data() + at), LoadLE64(bytes.data() + at + 8), LoadLE32(bytes.data() + at + 16)});
  }
  return ranges;
}

ParsedJournal ParseJournal(std::span<const uint8_t> bytes, const std::string& name) {
  // Held mode: SavedBytes records carry their bytes, taken from the span.
  SpanSource source(bytes);
  return Parse(source, name, SavedPayloads::Held);
}

ParsedJournal ParseJournal(Stream& file, const std::string& name, SavedPayloads payloads) {
  // In placed mode, memory holds at most one block plus each record's kept prefix, not the saved
  // bytes.
  StreamSource source(file);
  return Parse(source, name, payloads);
}

}  // namespace kovra
