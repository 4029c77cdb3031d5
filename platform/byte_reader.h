#pragma once
// A bounded cursor over bytes read from a file. Every read is checked against
// the end; a read past it raises Error with the caller's context and the
// numbers involved, so no format parser ever touches bytes it does not have.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/byte_order.h"
#include "platform/error.h"

namespace kovra {

class ByteReader {
 public:
  // `context` names the file or structure in error messages.
  ByteReader(std::span<const uint8_t> data, std::string context)
      : data_(data), context_(std::move(context)) {}

  size_t Position() const { return pos_; }
  size_t Size() const { return data_.size(); }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }

  void Seek(uint64_t pos) {
    if (pos > data_.size()) Fail("seek to " + std::to_string(pos), 0);
    pos_ = static_cast<size_t>(pos);
  }
  void Skip(uint64_t n) { Take(n); }

  uint8_t U8() { return *Take(1); }
  uint16_t BE16() { return LoadBE16(Take(2)); }
  uint32_t BE24() { return LoadBE24(Take(3)); }
  uint32_t BE32() { return LoadBE32(Take(4)); }
  uint64_t BE64() { return LoadBE64(Take(8)); }
  uint16_t LE16() { return LoadLE16(Take(2)); }
  uint32_t LE32() { return LoadLE32(Take(4)); }
  uint64_t LE64() { return LoadLE64(Take(8)); }

  std::span<const uint8_t> Bytes(uint64_t n) { return {Take(n), static_cast<size_t>(n)}; }

  // A zero-terminated 8-bit text; the terminator is consumed but not returned.
  std::string CString() {
    size_t end = pos_;
    while (end < data_.size() && data_[end] != 0) ++end;
    if (end >= data_.size()) Fail("unterminated text", 0);
    std::string text(reinterpret_cast<const char*>(data_.data() + pos_), end - pos_);
    pos_ = end + 1;
    return text;
  }

 private:
  const uint8_t* Take(uint64_t n) {
    if (n > Remaining()) Fail("read", n);
    const uint8_t* p = data_.data() + pos_;
    pos_ += static_cast<size_t>(n);
    return p;
  }
  [[noreturn]] void Fail(const std::string& what, uint64_t n) const {
    throw Error(context_ + ": " + what + (n ? " of " + std::to_string(n) + " bytes" : std::string()) +
                " at offset " + std::to_string(pos_) + " runs past the end (" +
                std::to_string(data_.size()) + " bytes)");
  }

  std::span<const uint8_t> data_;
  std::string context_;
  size_t pos_ = 0;
};

}  // namespace kovra
