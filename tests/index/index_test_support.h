/*
 * Helpers shared by the index tests. EventRecorder keeps every event sent through its TEventer in
 * order, and MakeBigBytes builds a complete BIGF archive in memory and reports where each entry's
 * data begins. The Append functions add fixed-width integers in a chosen byte order, or raw text,
 * so a test can build an expected file field by field and compare it byte for byte with what the
 * code wrote.
 */
#pragma once
// Helpers shared by the index tests: an event recorder and a BIG archive
// written byte by byte.
#include <cstdint>
#include <string>
#include <vector>

#include "events/eventer.h"
#include "platform/byte_order.h"

namespace kovra::test {

struct RecordedEvent {
  TMessageKind kind;
  std::string text;
};

// The handler captures `this`, so a recorder must stay where it was built: a copy's eventer would
// still push into the original's events.
struct EventRecorder {
  TEventer eventer;
  std::vector<RecordedEvent> events;
  EventRecorder() {
    eventer.OnEvent = [this](const void*, TMessageKind kind, const std::string& text) {
      events.push_back({kind, text});
    };
  }
  int Count(TMessageKind kind) const {
    int n = 0;
    for (const RecordedEvent& e : events) n += e.kind == kind ? 1 : 0;
    return n;
  }
};

struct BigFileEntry {
  std::string name;
  std::vector<uint8_t> data;
};

// A "BIGF" archive: header, directory, then each entry's data back to back.
// `offsets` receives the data offsets in directory order.
inline std::vector<uint8_t> MakeBigBytes(const std::vector<BigFileEntry>& entries,
                                         std::vector<uint32_t>* offsets = nullptr) {
  // Header of 16 bytes plus, per entry, 8 bytes of offset and size, the name and a zero
  // terminator. For names of 10, 10 and 36 characters this gives 16 + 19 + 19 + 45 = 99, where the
  // first data begins.
  uint32_t directoryLength = 16;
  for (const BigFileEntry& e : entries) directoryLength += 8 + static_cast<uint32_t>(e.name.size()) + 1;
  // The vector starts zero-filled, which supplies each name's terminator; the data is appended
  // after the directory.
  std::vector<uint8_t> bytes(directoryLength);
  uint32_t offset = directoryLength;
  uint8_t* p = bytes.data() + 16;
  for (const BigFileEntry& e : entries) {
    if (offsets) offsets->push_back(offset);
    StoreBE32(p, offset);
    StoreBE32(p + 4, static_cast<uint32_t>(e.data.size()));
    std::copy(e.name.begin(), e.name.end(), p + 8);
    p += 8 + e.name.size() + 1;
    offset += static_cast<uint32_t>(e.data.size());
  }
  for (const BigFileEntry& e : entries) bytes.insert(bytes.end(), e.data.begin(), e.data.end());
  bytes[0] = 'B';
  bytes[1] = 'I';
  bytes[2] = 'G';
  bytes[3] = 'F';
  // The total size is stored only after the data has been appended. It is little-endian, while the
  // count and directory length are big-endian.
  StoreLE32(bytes.data() + 4, static_cast<uint32_t>(bytes.size()));
  StoreBE32(bytes.data() + 8, static_cast<uint32_t>(entries.size()));
  StoreBE32(bytes.data() + 12, directoryLength);
  return bytes;
}

inline void AppendBE32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  StoreBE32(b, v);
  out.insert(out.end(), b, b + 4);
}
inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  out.insert(out.end(), b, b + 4);
}
// High word first, giving a big-endian 64-bit value.
inline void AppendBE64(std::vector<uint8_t>& out, uint64_t v) {
  AppendBE32(out, static_cast<uint32_t>(v >> 32));
  AppendBE32(out, static_cast<uint32_t>(v));
}
inline void AppendText(std::vector<uint8_t>& out, const std::string& text) {
  for (char c : text) out.push_back(static_cast<uint8_t>(c));
}

}  // namespace kovra::test
