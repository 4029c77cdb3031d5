/*
 * Tests the integer arithmetic behind a progress bar split into sections. SectionStep scales a
 * count within a section's share of the bar. BarSections records where the current section starts
 * and where the bar stands. The second test replays a list of section and progress calls on a
 * fresh bar and checks both values.
 */
#include "progressbar/bar_sections.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace qvspbar {
namespace {

TEST(SectionStepTest, RoundsHalvesToEvenWithoutOverflow) {
  struct Case {
    int32_t current, part, total;
    int64_t step;
  };
  // Each step is current * part / total rounded to nearest, with halves going to even: 1*20/8 =
  // 2.5 gives 2 and 3*20/8 = 7.5 gives 8. Negatives round the same way, so -1*20/3 = -6.67 gives
  // -7, and a total of 0 or below gives 0.
  const Case cases[] = {
      {1, 20, 4, 5},       {2, 20, 4, 10},      {1, 20, 8, 2},  // 2.5
      {3, 20, 8, 8},                                         // 7.5
      {5, 1, 2, 2},        {7, 1, 2, 4},        {2, 1, 3, 1},  {1, 2, 3, 1},
      {-1, 5, 2, -2},      {-3, 1, 2, -2},      {-1, 20, 3, -7},
      {3, 20, 0, 0},       {3, 20, -4, 0},
      // Byte counts: the product does not fit 32 bits.
      {2000000000, 20, 2000000000, 20},         {1500000000, 20, 2000000000, 15},
      {INT32_MAX, INT32_MAX, 1, int64_t{INT32_MAX} * INT32_MAX},
      {INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SectionStep(c.current, c.part, c.total), c.step) << c.current << " x " << c.part << " / " << c.total;
  }
}

// One recorded call: for Section, a is the part; for Progress, a and b are current and total.
struct Call {
  enum { Section, Progress } kind;
  int32_t a = 0, b = 0;  // a section's part, or current and total
};
Call S(int32_t part) { return {Call::Section, part}; }
Call P(int32_t current, int32_t total) { return {Call::Progress, current, total}; }

TEST(BarSectionsTest, SequencesEndWhereTheyShould) {
  struct Case {
    const char* what;
    std::vector<Call> calls;
    int32_t position, start;
  };
  // Each section starts where the previous one ends, so 5+5+5+15+20+20+25 = 95 is where the last
  // part of 5 begins, and P(7, 7) fills it to 100. The position is clamped to 0..100, so 50 * 9 =
  // 450 shows as 100. For the byte counts, 40 * 1.5e9 / 2e9 = 30.
  const Case cases[] = {
      {"fresh bar", {}, 0, 0},
      {"first section starts at 0", {S(20)}, 0, 0},
      {"a quarter of 20", {S(20), P(1, 4)}, 5, 0},
      {"half of 20", {S(20), P(2, 4)}, 10, 0},
      {"2.5 rounds to 2", {S(20), P(1, 8)}, 2, 0},
      {"7.5 rounds to 8", {S(20), P(3, 8)}, 8, 0},
      {"total 0 stays at the start", {S(20), S(30), P(5, 0)}, 20, 20},
      {"negative total stays at the start", {S(20), S(30), P(5, -1)}, 20, 20},
      {"next section starts where the last one ends", {S(20), P(1, 4), S(30)}, 20, 20},
      {"default sections complete at 100",
       {S(5), S(5), S(5), S(15), S(20), S(20), S(25), S(5), P(7, 7)}, 100, 95},
      {"default sections, last one started", {S(5), S(5), S(5), S(15), S(20), S(20), S(25), S(5)}, 95, 95},
      {"parts beyond 100 hold the bar at 100", {S(80), S(80), S(10), P(1, 2)}, 100, 100},
      {"progress beyond the total stops at 100", {S(50), P(9, 1)}, 100, 0},
      {"a negative part never goes below 0", {S(10), S(-50), S(0)}, 0, 0},
      {"byte counts", {S(40), P(1500000000, 2000000000)}, 30, 0},
  };
  // Every case uses a fresh bar, so no state carries over between cases.
  for (const Case& c : cases) {
    BarSections bar;
    for (const Call& call : c.calls) {
      if (call.kind == Call::Section) bar.StartSection(call.a);
      else bar.SetProgress(call.a, call.b);
    }
    EXPECT_EQ(bar.Position(), c.position) << c.what;
    EXPECT_EQ(bar.SectionStart(), c.start) << c.what;
  }
}

}  // namespace
}  // namespace qvspbar
