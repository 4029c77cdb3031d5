/*
 * Writes and reads the binary entry-record file. Writer appends little-endian fields and
 * length-prefixed names to a byte vector; Reader walks a span and throws an Error naming the file
 * as soon as a field would run past the end. EncodeEntryRecords groups records by archive and
 * appends a CRC-32 of everything before it. DecodeEntryRecords checks the magic and that CRC
 * before parsing the body, and ReadEntryRecords loads the file from a history record. The other
 * functions derive an action from two entry states and render states, CRCs and actions as text.
 */
#include "transaction/entry_records.h"

#include <cstdio>
#include <map>

#include "platform/byte_order.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "transaction/journal_format.h"
#include "transaction/run_history.h"

namespace kovra {
namespace {

// The file's first eight bytes, which DecodeEntryRecords compares before anything else.
constexpr char kMagic[8] = {'K', 'O', 'V', 'R', 'A', 'E', 'N', 'T'};
constexpr uint32_t kVersion = 1;
// Flag bits of a state's first byte. Any other bit set makes Reader::State reject the state.
constexpr uint8_t kPresent = 1;
constexpr uint8_t kCompressed = 2;

class Writer {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) { Grow(2, [&](uint8_t* p) { StoreLE16(p, v); }); }
  void U32(uint32_t v) { Grow(4, [&](uint8_t* p) { StoreLE32(p, v); }); }
  void U64(uint64_t v) { Grow(8, [&](uint8_t* p) { StoreLE64(p, v); }); }
  void Text(const std::string& text) {
    // The length is stored in two bytes, so a name over 65535 bytes cannot be written. The message
    // quotes only the name's first 64 characters.
    if (text.size() > 0xFFFF) throw Error("The name " + text.substr(0, 64) + "... is too long for an entry record");
    U16(static_cast<uint16_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  void State(const EntryState& state) {
    U8(static_cast<uint8_t>((state.Present ? kPresent : 0) | (state.Compressed ? kCompressed : 0)));
    U32(state.Size);
    U32(state.Crc);
    U64(state.Offset);
  }
  std::vector<uint8_t> bytes;

 private:
  template <typename Store>
  void Grow(size_t n, Store store) {
    bytes.resize(bytes.size() + n);
    store(bytes.data() + bytes.size() - n);
  }
};

class Reader {
 public:
  Reader(std::span<const uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}
  const uint8_t* Take(size_t n) {
    // Compares n against what remains rather than adding n to position_, so a huge n cannot
    // overflow. position_ therefore never passes the span's size.
    if (bytes_.size() - position_ < n) Fail("it ends early");
    const uint8_t* p = bytes_.data() + position_;
    position_ += n;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16() { return LoadLE16(Take(2)); }
  uint32_t U32() { return LoadLE32(Take(4)); }
  uint64_t U64() { return LoadLE64(Take(8)); }
  std::string Text() {
    const uint16_t length = U16();
    const uint8_t* p = Take(length);
    return std::string(reinterpret_cast<const char*>(p), length);
  }
  EntryState State() {
    EntryState state;
    const uint8_t flags = U8();
    // Only bits 0 and 1 are known; a flags byte of 4, for example, fails.
    if ((flags & ~(kPresent | kCompressed)) != 0) Fail("an entry state has unknown flags");
    state.Present = (flags & kPresent) != 0;
    state.Compressed = (flags & kCompressed) != 0;
    state.Size = U32();
    state.Crc = U32();
    state.Offset = U64();
    return state;
  }
  bool AtEnd() const { return position_ == bytes_.size(); }
  [[noreturn]] void Fail(const std::string& why) const {
    throw Error("The entry records " + name_ + " cannot be read: " + why);
  }

 private:
  std::span<const uint8_t> bytes_;
  // Held by reference, so the name passed in must outlive the Reader.
  const std::string& name_;
  size_t position_ = 0;
};

}  // namespace

EntryAction ActionOf(const EntryState& found, const EntryState& left) {
  // An absent found state counts as added before left is looked at. Otherwise, an absent left
  // state means deleted.
  if (!found.Present) return EntryAction::Added;
  if (!left.Present) return EntryAction::Deleted;
  // Equal size and CRC with a different compression still counts as replaced. The offset plays no
  // part in the comparison.
  return found.SameBytes(left) && found.Compressed == left.Compressed ? EntryAction::SameBytes : EntryAction::Replaced;
}

std::string CrcText(uint32_t crc) {
  char text[16];
  // Zero-padded lower-case hex, e.g. 0x1c gives "0000001c". Sixteen chars leave room for the eight
  // digits and the terminator.
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

std::string StateText(const EntryState& state) {
  if (!state.Present) return "no such entry";
  return std::to_string(state.Size) + " bytes (CRC-32 " + CrcText(state.Crc) + ")";
}

const char* ActionText(EntryAction action) {
  switch (action) {
    case EntryAction::Added: return "added";
    case EntryAction::Replaced: return "replaced";
    case EntryAction::Deleted: return "deleted";
    case EntryAction::SameBytes: return "same bytes";
  }
  // Reached only for a value outside the four enumerators.
  return "?";
}

std::vector<uint8_t> EncodeEntryRecords(std::span<const EntryRecord> records) {
  // Archives in the order first met, each with its entries in the order given.
  std::vector<std::string> archives;
  // The map finds an archive's group, while the vector keeps first-met order. For example, A/x,
  // B/y, A/z writes A with x and z, then B with y.
  std::map<std::string, std::vector<const EntryRecord*>> byArchive;
  for (const EntryRecord& record : records) {
    auto [it, added] = byArchive.try_emplace(record.Archive);
    if (added) archives.push_back(record.Archive);
    it->second.push_back(&record);
  }
  Writer out;
  out.bytes.assign(std::begin(kMagic), std::end(kMagic));
  out.U32(kVersion);
  out.U32(static_cast<uint32_t>(archives.size()));
  for (const std::string& archive : archives) {
    const std::vector<const EntryRecord*>& entries = byArchive[archive];
    out.Text(archive);
    out.U32(static_cast<uint32_t>(entries.size()));
    for (const EntryRecord* entry : entries) {
      out.U8(static_cast<uint8_t>(entry->Action));
      out.Text(entry->Name);
      out.State(entry->Found);
      out.State(entry->Left);
    }
  }
  // The CRC covers the magic, the version, the counts and every record.
  out.U32(JournalCrc(0, out.bytes));
  return std::move(out.bytes);
}

std::vector<EntryRecord> DecodeEntryRecords(std::span<const uint8_t> bytes, const std::string& name) {
  Reader in(bytes, name);
  // Eight magic bytes plus version, archive count and CRC (4 bytes each) is the least a file can
  // hold. This also keeps the CRC read below in range.
  if (bytes.size() < sizeof(kMagic) + 12 || !std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin())) {
    in.Fail("it is not an entry-record file");
  }
  // The whole file is checked before any field is trusted, so damage shows up as a CRC mismatch
  // rather than as a misleading parse error.
  if (LoadLE32(bytes.data() + bytes.size() - 4) != JournalCrc(0, bytes.first(bytes.size() - 4))) {
    in.Fail("it is damaged (its CRC-32 does not match)");
  }
  // The body Reader stops before the CRC, so AtEnd below means every byte up to the CRC was
  // consumed.
  Reader body(bytes.first(bytes.size() - 4), name);
  body.Take(sizeof(kMagic));
  if (const uint32_t version = body.U32(); version != kVersion) {
    body.Fail("it has version " + std::to_string(version) + ", this kovra reads version " + std::to_string(kVersion));
  }
  std::vector<EntryRecord> records;
  // A count larger than the remaining bytes can hold ends in "it ends early" from Take, not in a
  // read past the span.
  for (uint32_t archives = body.U32(); archives > 0; --archives) {
    const std::string archive = body.Text();
    for (uint32_t entries = body.U32(); entries > 0; --entries) {
      EntryRecord record;
      record.Archive = archive;
      const uint8_t action = body.U8();
      // Only 1 to 4, the EntryAction values, are accepted.
      if (action < 1 || action > 4) body.Fail("an entry has an unknown action " + std::to_string(action));
      record.Action = static_cast<EntryAction>(action);
      record.Name = body.Text();
      record.Found = body.State();
      record.Left = body.State();
      records.push_back(std::move(record));
    }
  }
  if (!body.AtEnd()) body.Fail("it holds bytes after its last record");
  return records;
}

std::vector<EntryRecord> ReadEntryRecords(const std::string& folder, const std::string& record) {
  const std::string path = PathInFolder(folder, HistoryFileName(record, kEntryRecordsName));
  // A record without the file yields no records and no error.
  if (!FileExists(path)) return {};
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  std::vector<uint8_t> bytes = file.ReadToEnd();
  return DecodeEntryRecords(bytes, path);
}

}  // namespace kovra
