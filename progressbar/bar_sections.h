#pragma once
// Where the bar stands. The bar runs from 0 to 100 and is cut into sections,
// each a given number of units wide; progress moves the bar within the
// current section in proportion to current / total. Pure arithmetic, no window.
#include <cstdint>

namespace qvspbar {

// current x part / total rounded to the nearest integer, halves to the even
// neighbour; 0 when total is 0 or less. The product is taken in 64 bits, so
// byte counts near 2^31 do not overflow it. Exact for every argument.
int64_t SectionStep(int32_t current, int32_t part, int32_t total);

// A bar position held within 0 to 100, as the bar itself keeps it.
int32_t ClampToBar(int64_t position);

class BarSections {
 public:
  // Shows the current section complete and starts a new one `part` units wide
  // from there. A negative part moves the bar back, never below 0.
  void StartSection(int32_t part);
  void SetProgress(int32_t current, int32_t total);

  int32_t Position() const { return position_; }
  int32_t SectionStart() const { return start_; }

 private:
  int32_t position_ = 0;
  int32_t start_ = 0;
  int32_t part_ = 0;
};

}  // namespace qvspbar
