#include "transaction/journal_format.h"

#include <algorithm>
#include <cstring>

#include <zlib.h>

#include "platform/byte_order.h"
#include "platform/error.h"

namespace kovra {
namespace {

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
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> rest(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), bytes_.end());
    pos_ = bytes_.size();
    return rest;
  }
  void End() const {
    if (pos_ != bytes_.size()) Fail();
  }

 private:
  const uint8_t* Take(uint64_t n) {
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

enum class RecordState { Whole, Short, Damaged };

// One record at `pos`; `end` is where the bytes that may hold it stop.
RecordState ReadRecord(std::span<const uint8_t> bytes, size_t& pos, JournalRecord& record, const std::string& name) {
  const size_t left = bytes.size() - pos;
  if (left < 9) return RecordState::Short;
  const uint8_t* head = bytes.data() + pos;
  if (LoadLE32(head + 5) != Crc(head, 5)) return RecordState::Damaged;
  const uint64_t payloadSize = LoadLE32(head + 1);
  if (payloadSize + kJournalRecordOverhead > left) return RecordState::Short;
  const uint8_t* payload = head + 9;
  if (LoadLE32(payload + payloadSize) != Crc(payload, static_cast<size_t>(payloadSize))) {
    return RecordState::Damaged;
  }
  record = DecodePayload(static_cast<JournalKind>(head[0]), {payload, static_cast<size_t>(payloadSize)}, name);
  pos += static_cast<size_t>(payloadSize) + kJournalRecordOverhead;
  return RecordState::Whole;
}

}  // namespace

uint32_t JournalCrc(uint32_t crc, std::span<const uint8_t> bytes) {
  uLong value = crc;
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  // zlib takes at most 4 GiB - 1 bytes a call.
  while (left > 0) {
    const uInt chunk = static_cast<uInt>(std::min<size_t>(left, 1u << 30));
    value = crc32(value, p, chunk);
    p += chunk;
    left -= chunk;
  }
  return static_cast<uint32_t>(value);
}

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
  if (payload.size() > UINT32_MAX - kJournalRecordOverhead) throw Error("A journal record is too large");
  std::vector<uint8_t> out;
  out.reserve(payload.size() + kJournalRecordOverhead);
  out.push_back(static_cast<uint8_t>(record.Kind));
  PutLE32(out, static_cast<uint32_t>(payload.size()));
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
  for (size_t at = 0; at + kAfterRangeSize <= bytes.size(); at += kAfterRangeSize) {
    ranges.push_back({LoadLE64(bytes.data() + at), LoadLE64(bytes.data() + at + 8), LoadLE32(bytes.data() + at + 16)});
  }
  return ranges;
}

ParsedJournal ParseJournal(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.size() < kJournalHeaderSize || std::memcmp(bytes.data(), kMagic, 8) != 0) {
    throw Error("The journal " + name + " is not a journal this program wrote, or its header is cut short");
  }
  const uint8_t* header = bytes.data();
  if (LoadLE32(header + 24) != Crc(header, 24)) throw Error("The journal " + name + " has a damaged header");
  const uint32_t version = LoadLE32(header + 8);
  if (version < kEarliestJournalVersion || version > kJournalVersion) {
    throw Error("The journal " + name + " was written by another version of this program");
  }
  const uint64_t committed = LoadLE64(header + 16);
  if (committed < kJournalHeaderSize || committed > bytes.size()) {
    throw Error("The journal " + name + " is cut short: " + std::to_string(bytes.size()) + " bytes of " +
                std::to_string(committed) + " it had written");
  }
  ParsedJournal parsed;
  parsed.Version = version;
  size_t pos = kJournalHeaderSize;
  std::span<const uint8_t> promised = bytes.first(static_cast<size_t>(committed));
  while (pos < committed) {
    JournalRecord record;
    if (ReadRecord(promised, pos, record, name) != RecordState::Whole) {
      throw Error("The journal " + name + " is damaged at byte " + std::to_string(pos));
    }
    parsed.Committed.push_back(std::move(record));
  }
  // The tail was being written when the run ended: whatever follows its
  // first incomplete record is ignored.
  while (pos < bytes.size()) {
    JournalRecord record;
    try {
      if (ReadRecord(bytes, pos, record, name) != RecordState::Whole) break;
    } catch (const Error&) {
      break;
    }
    parsed.Tail.push_back(std::move(record));
  }
  return parsed;
}

}  // namespace kovra
