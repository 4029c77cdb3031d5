// Where a batch of changes goes when an archive is changed in place, and
// when it is rewritten compactly instead: the plan alone, without files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "archive/big_layout_plan.h"

namespace kovra {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Three entries laid out compactly: the directory (46 bytes) in 256, then
// A (1000 in 1024), B (100 in 256), C (600 in 768); the file is 2304 long.
std::vector<TBigEntry> Compact() { return {{"A", 256, 1000}, {"B", 1280, 100}, {"C", 1536, 600}}; }

struct Request {
  std::vector<TBigEntry> entries = Compact();
  uint64_t length = 2304;
  std::vector<TBigPlannedChange> changes;
  std::vector<std::pair<std::string, uint64_t>> additions;
  std::vector<uint64_t> additionsLieAt;
  uint32_t percent = 25;
};

TBigLayoutPlan Plan(const Request& r) {
  TBigLayoutRequest request;
  request.Entries = &r.entries;
  request.FileLength = r.length;
  request.DirectoryEnd = DirectorySize(r.entries);
  request.Changes = r.changes;
  for (const auto& [name, size] : r.additions) {
    request.AdditionNames.push_back(name);
    request.AdditionSizes.push_back(size);
  }
  request.AdditionLiesAt = r.additionsLieAt;
  request.FreeSpacePercent = r.percent;
  return PlanInPlaceLayout(request);
}

MATCHER_P3(Entry, name, offset, size, "") {
  return arg.Name == name && uint64_t{arg.Offset} == static_cast<uint64_t>(offset) &&
         uint64_t{arg.Size} == static_cast<uint64_t>(size);
}

TEST(BigLayoutPlan, FittingReplacementsKeepTheLayout) {
  Request r;
  r.changes = {{0, false, 900}, {2, false, 5000}};  // C holds the highest data: it may grow past the end
  TBigLayoutPlan plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  EXPECT_TRUE(plan.FitOnly);
  EXPECT_THAT(plan.Entries, ElementsAre(Entry("A", 256, 900), Entry("B", 1280, 100), Entry("C", 1536, 5000)));
  ASSERT_EQ(plan.Writes.size(), 2u);
  EXPECT_TRUE(plan.Writes[0].InPlace);
  EXPECT_EQ(plan.Writes[0].Space, 1024u);
  EXPECT_EQ(plan.Writes[0].Zeros, 124u);
  EXPECT_EQ(plan.Writes[1].Space, 5120u);
  EXPECT_EQ(plan.Length, 1536u + 5120u);
}

TEST(BigLayoutPlan, HighestDataShrinkingCutsTheFileAfterIt) {
  Request r;
  r.length = 9000;  // bytes after the last entry go with the cut
  r.changes = {{2, false, 10}};
  TBigLayoutPlan plan = Plan(r);
  EXPECT_TRUE(plan.FitOnly);
  EXPECT_EQ(plan.Length, 1792u);
  // Everything from C's data to the old end is kept before it is cut off.
  EXPECT_THAT(plan.Overwritten, ::testing::Contains(::testing::Field(&ByteRange::Offset, 1536u)));
  EXPECT_EQ(plan.Overwritten.back().Offset + plan.Overwritten.back().Length, 9000u);
}

TEST(BigLayoutPlan, GrowingReplacementAndAdditionsGoAfterTheEnd) {
  Request r;
  r.changes = {{1, false, 300}};
  r.additions = {{"D", 10}, {"E", 700}};
  TBigLayoutPlan plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  EXPECT_FALSE(plan.FitOnly);
  EXPECT_THAT(plan.Entries, ElementsAre(Entry("A", 256, 1000), Entry("B", 2304, 300), Entry("C", 1536, 600),
                                        Entry("D", 2816, 10), Entry("E", 3072, 700)));
  EXPECT_EQ(plan.Length, 3072u + 768u);
  // Nothing of the old data is overwritten: only the directory.
  EXPECT_THAT(plan.Overwritten, ElementsAre(::testing::Field(&ByteRange::Offset, 0u)));
}

TEST(BigLayoutPlan, SpaceRunsToTheNextHigherDataWhateverTheDirectoryOrder) {
  // Another tool's archive: data in the reverse order of the directory, gaps.
  Request r;
  r.entries = {{"late", 5000, 100}, {"early", 300, 500}, {"mid", 2000, 9}};
  r.length = 5100;
  r.changes = {{1, false, 1700}, {2, false, 2900}};  // early fits up to mid; mid up to late
  TBigLayoutPlan plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  EXPECT_TRUE(plan.FitOnly);
  EXPECT_THAT(plan.Entries, ElementsAre(Entry("late", 5000, 100), Entry("early", 300, 1700), Entry("mid", 2000, 2900)));
  EXPECT_EQ(plan.Writes[0].Space, 1700u);
  EXPECT_EQ(plan.Writes[1].Space, 3000u);
  EXPECT_EQ(plan.Length, 5100u);

  r.changes = {{2, false, 3001}};
  r.percent = 100;
  plan = Plan(r);
  EXPECT_THAT(plan.Entries[2], Entry("mid", 5120, 3001));
}

TEST(BigLayoutPlan, DeletionLeavesItsBytesAndItsNeighbourMayGrowIntoThem) {
  Request r;
  r.changes = {{0, false, 1200}, {1, true, 0}};
  TBigLayoutPlan plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  EXPECT_FALSE(plan.FitOnly);
  EXPECT_EQ(plan.Entries[0].Offset, 256u);
  EXPECT_EQ(plan.Writes[0].Space, 1280u);
  EXPECT_EQ(plan.Entries[1].Size, kBigDroppedSize);
  EXPECT_THAT(plan.Entries[2], Entry("C", 1536, 600));
  EXPECT_EQ(plan.Length, 2304u);
}

TEST(BigLayoutPlan, DataInTheWayOfAGrowingDirectoryMovesToTheEndAndKeepsItsPlace) {
  Request r;
  r.additions = {{std::string(300, 'n'), 10}};  // the directory needs 355 bytes
  TBigLayoutPlan plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  ASSERT_EQ(plan.Writes.size(), 2u);
  EXPECT_EQ(plan.Writes[0].Source, TBigWriteSource::Archive);
  EXPECT_EQ(plan.Writes[0].From, 256u);
  EXPECT_THAT(plan.Entries, ElementsAre(Entry("A", 2304, 1000), Entry("B", 1280, 100), Entry("C", 1536, 600),
                                        Entry(std::string(300, 'n'), 3328, 10)));
  EXPECT_EQ(plan.DirectorySize, 355u);
}

// Old bytes left unused after C (from 2304, 700 long) that an entry points
// back at: nothing written there, and nothing else may take that place.
TEST(BigLayoutPlan, DataThatLiesInTheFileIsPointedAtAndKeptClear) {
  Request r;
  r.length = 3072;
  r.percent = 100;
  r.changes = {{1, false, 700, 2304}, {2, false, 1000}};
  r.additions = {{"D", 200}};
  r.additionsLieAt = {2304 - 512};  // inside C, whose data is replaced but may be written in place
  TBigLayoutPlan plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  EXPECT_FALSE(plan.FitOnly);
  ASSERT_EQ(plan.Kept.size(), 2u);
  // C no longer holds the highest data: it cannot grow over B's old bytes
  // and goes to the end; D's bytes, now unused, are pointed at as well.
  EXPECT_THAT(plan.Entries, ElementsAre(Entry("A", 256, 1000), Entry("B", 2304, 700), Entry("C", 3072, 1000),
                                        Entry("D", 1792, 200)));
  ASSERT_EQ(plan.Writes.size(), 1u);
  EXPECT_EQ(plan.Writes[0].Source, TBigWriteSource::Change);
  EXPECT_EQ(plan.Length, 3072u + 1024u);
  for (const ByteRange& range : plan.Overwritten) {
    EXPECT_TRUE(range.Offset >= 3072 || range.Offset + range.Length <= 1792) << range.Offset;
  }

  // A shrinking C below the kept bytes cuts nothing; bytes in the data that
  // stays (A's), in the directory or past the end are written instead.
  r.changes = {{1, false, 700, 2304}, {2, false, 10}};
  r.additions = {{"D", 20}, {"E", 100}, {"F", 400}};
  r.additionsLieAt = {16, 300, 2800};
  plan = Plan(r);
  ASSERT_FALSE(plan.Rewrite) << plan.Reason;
  ASSERT_EQ(plan.Kept.size(), 1u);
  EXPECT_EQ(plan.Kept[0].At, 2304u);
  EXPECT_EQ(plan.Entries[2].Offset, 1536u);
  EXPECT_EQ(plan.Writes.size(), 4u);
  EXPECT_GE(plan.Length, 3072u);
}

TEST(BigLayoutPlan, TooMuchUnusedSpaceRewritesCompactly) {
  struct Case {
    const char* what;
    std::vector<TBigPlannedChange> changes;
    uint32_t percent;
    bool rewrite;
  };
  // Deleting A leaves 1024 of 2304 bytes unused; deleting B 256.
  for (const Case& c : {Case{"A deleted", {{0, true, 0}}, 25, true}, Case{"B deleted", {{1, true, 0}}, 25, false},
                        Case{"B deleted, limit 10%", {{1, true, 0}}, 10, true},
                        Case{"B deleted, limit 0", {{1, true, 0}}, 0, true},
                        Case{"A fits, limit 0", {{0, false, 10}}, 0, false},
                        Case{"A grows, limit 50", {{0, false, 2000}}, 50, false},
                        Case{"A grows, limit 20", {{0, false, 2000}}, 20, true}}) {
    Request r;
    r.changes = c.changes;
    r.percent = c.percent;
    TBigLayoutPlan plan = Plan(r);
    EXPECT_EQ(plan.Rewrite, c.rewrite) << c.what << ": " << plan.Reason;
  }
}

TEST(BigLayoutPlan, LayoutsThatCannotBeChangedInPlaceAreRewritten) {
  struct Case {
    const char* what;
    std::vector<TBigEntry> entries;
    uint64_t length;
    const char* reason;
  };
  for (const Case& c : {Case{"overlap", {{"a", 256, 300}, {"b", 512, 10}}, 1024, "overlaps"},
                        Case{"same data twice", {{"a", 256, 10}, {"b", 256, 10}}, 1024, "overlaps"},
                        Case{"inside the directory", {{"a", 20, 10}}, 1024, "overlaps its directory"},
                        Case{"past the end", {{"a", 256, 1000}}, 1024, "past the end"},
                        Case{"past 4 GiB", {{"a", 256, 10}}, 4294967040u, "4 GiB"}}) {
    Request r;
    r.entries = c.entries;
    r.length = c.length;
    r.additions = {{"new", 300}};
    TBigLayoutPlan plan = Plan(r);
    EXPECT_TRUE(plan.Rewrite) << c.what;
    EXPECT_THAT(plan.Reason, HasSubstr(c.reason)) << c.what;
  }
}

}  // namespace
}  // namespace kovra
