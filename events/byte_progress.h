#pragma once
// Byte-level progress of one long piece of work on one item (an archive
// being written or unpacked): the bytes are counted as they go and handed to
// the eventer's ProgressBytes each time another thousandth of the total is
// done, so that a caller may count every small write at the cost of an
// addition.
#include <cstdint>
#include <string>

#include "events/eventer.h"

namespace kovra {

class ByteProgress {
 public:
  // Reports 0 of `total` at once. Nothing is ever sent without an eventer.
  ByteProgress(TEventer* eventer, std::string item, uint64_t total);
  ByteProgress(const ByteProgress&) = delete;
  ByteProgress& operator=(const ByteProgress&) = delete;

  // Counts `bytes` more; more than the total counts as the total.
  void Add(uint64_t bytes) {
    done_ += bytes;
    if (done_ >= nextReport_) Report();
  }

 private:
  void Report();

  TEventer* eventer_;
  std::string item_;
  uint64_t total_;
  uint64_t done_ = 0;
  uint64_t nextReport_ = 0;
};

}  // namespace kovra
