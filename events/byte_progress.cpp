/*
 * Counts bytes toward a total and calls the eventer only when the count crosses the next
 * thousandth of it, so each Add is usually just an addition.
 */
#include "events/byte_progress.h"

#include <algorithm>
#include <limits>

namespace kovra {

ByteProgress::ByteProgress(TEventer* eventer, std::string item, uint64_t total)
    : eventer_(eventer), item_(std::move(item)), total_(total) {
  if (!eventer_) {
    // With no eventer the threshold can never be reached, so Add never calls Report.
    nextReport_ = std::numeric_limits<uint64_t>::max();
    return;
  }
  Report();
}

void ByteProgress::Report() {
  const uint64_t shown = std::min(done_, total_);
  eventer_->ProgressBytes(item_, shown, total_);
  if (shown >= total_) {
    nextReport_ = std::numeric_limits<uint64_t>::max();
    return;
  }
  const uint64_t step = std::max<uint64_t>(total_ / 1000, 1);
  // Example: total 5000 gives step 5; done 12 sets the next report at 15.
  nextReport_ = std::min(total_, (done_ / step + 1) * step);
}

}  // namespace kovra
