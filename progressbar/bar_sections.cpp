#include "progressbar/bar_sections.h"

#include <algorithm>

namespace qvspbar {

int64_t SectionStep(int32_t current, int32_t part, int32_t total) {
  if (total <= 0) return 0;
  // Integer rounding instead of floating point: a 64-bit product can exceed
  // what a double holds exactly, and the halves must be exact.
  const int64_t product = int64_t{current} * part;
  int64_t quotient = product / total;
  const int64_t remainder = product % total;
  const int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  if (twice > total || (twice == total && quotient % 2 != 0)) quotient += product < 0 ? -1 : 1;
  return quotient;
}

int32_t ClampToBar(int64_t position) { return static_cast<int32_t>(std::clamp<int64_t>(position, 0, 100)); }

void BarSections::StartSection(int32_t part) {
  position_ = ClampToBar(int64_t{start_} + part_);
  start_ = position_;
  part_ = part;
}

void BarSections::SetProgress(int32_t current, int32_t total) {
  position_ = ClampToBar(start_ + SectionStep(current, part_, total));
}

}  // namespace qvspbar
