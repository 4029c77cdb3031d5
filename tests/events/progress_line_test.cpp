// The terminal's progress line: its text, its rate and where its step names
// come from, on a recorded output with a clock the test moves.
#include "events/progress_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "events/byte_progress.h"

namespace kovra {
namespace {

// Each case runs ProgressLineText with the step "Writing" and checks the exact text. Byte counts
// show in binary units with one decimal, and the percentage is rounded down and capped at 100.
// When space runs short, the counts go before the percentage does. A long item is cut from its
// left behind "..." at a UTF-8 character boundary, or dropped when there is no room, and as a last
// resort the text is cut from the right.
TEST(ProgressLineTextTest, ShowsStepItemCountAndPercentWithinTheWidth) {
  struct Case {
    const char* name;
    std::string item;
    uint64_t done, total;
    bool bytes;
    size_t columns;
    std::string expected;
  };
  const std::string longName = "data/sceneassets/faces/face_123456_0_0_0_0_0_0_0_0_0_textures.fsh";
  std::string accented;
  // Twenty two-byte characters, 40 bytes, far beyond the 16 columns of that case.
  for (int i = 0; i < 20; ++i) accented += "\xC3\xA9";  // "é" in UTF-8
  const Case cases[] = {
      {"step alone", "", 0, 0, false, 80, "Writing"},
      {"units", "", 3, 12, false, 80, "Writing  3 of 12  25%"},
      {"bytes in units", "zdata_03.big", 3 << 20, 12 << 20, true, 80, "Writing  zdata_03.big  3.0 MiB of 12.0 MiB  25%"},
      {"small bytes", "a", 100, 1536, true, 80, "Writing  a  100 B of 1.5 KiB  6%"},
      {"narrow: the percentage outlives the counts", "big.bin", 1 << 20, 3 << 20, true, 30, "Writing  big.bin  33%"},
      {"an item cut never splits a character", accented, 0, 0, false, 16, "Writing  ...\xC3\xA9"},
      {"done past the total", "a", 9, 4, false, 80, "Writing  a  9 of 4  100%"},
      {"long item cut from the left", longName, 1, 2, false, 40, "Writing  ...0_textures.fsh  1 of 2  50%"},
      {"no room for the item", longName, 1, 2, false, 22, "Writing  1 of 2  50%"},
      {"narrow: cut from the right", "", 1, 2, false, 10, "Writing  "},
  };
  for (const Case& c : cases) {
    const std::string text = ProgressLineText("Writing", c.item, c.done, c.total, c.bytes, c.columns);
    EXPECT_EQ(text, c.expected) << c.name;
    // Strictly less than the width: the text never fills the last column.
    EXPECT_LT(text.size(), c.columns) << c.name;
  }
}

class ProgressLineTest : public ::testing::Test {
 protected:
  // The fixture's line records shown text and a "<clear>" marker and reads time from now; only
  // big_work has a display name in Sections.
  ProgressLineTest() {
    ProgressLineOutput output;
    output.show = [this](std::string_view text) { shown.emplace_back(text); };
    output.clear = [this] { shown.emplace_back("<clear>"); };
    output.clock = [this] { return now; };
    eventer.Sections = {{"big_work", "Importing files...", 25}};
    eventer.BindLine(MakeProgressLine(eventer, std::move(output)));
  }

  // Declared before the eventer, which still clears the line when it ends.
  std::vector<std::string> shown;
  // The clock the line reads; tests move it by hand to step past or stay inside the 0.1 s rate
  // limit.
  double now = 100.0;
  TEventer eventer;
};

TEST_F(ProgressLineTest, IsRewrittenAtMostTenTimesASecondAndClearedOnShutdown) {
  eventer.Event(nullptr, mkSection, "big_work");
  for (int i = 1; i <= 50; ++i) {
    // At 1/64 s per report, 6/64 ≈ 0.094 s is too soon and 7/64 ≈ 0.109 s is not, so every seventh
    // report (7, 14 … 49) is shown: seven lines, then 50/50 because it ends the step.
    now += 1.0 / 64;  // 0.78 s in all
    eventer.Progress(i, 50, "zdata_00.big");
  }
  eventer.Shutdown();
  // The first line at once, then one at each report 0.1 s after the last
  // one shown (every seventh), the step's end, then the clearing.
  ASSERT_EQ(shown.size(), 1u + 7u + 1u + 1u);
  EXPECT_EQ(shown.front(), "Importing files...");
  EXPECT_EQ(shown[1], "Importing files...  zdata_00.big  7 of 50  14%");
  EXPECT_EQ(shown[shown.size() - 2], "Importing files...  zdata_00.big  50 of 50  100%");
  EXPECT_EQ(shown.back(), "<clear>");
}

TEST_F(ProgressLineTest, ANewStepShowsAtOnceAndTheWidthIsReadForEveryLine) {
  size_t columns = 80;
  // A second output with a width callback and no clear callback; binding it replaces the fixture's
  // line.
  ProgressLineOutput output;
  output.show = [this](std::string_view text) { shown.emplace_back(text); };
  output.clock = [this] { return now; };
  output.width = [&columns] { return columns; };
  eventer.Sections.push_back({"compress", "Compressing files...", 20});
  eventer.BindLine(MakeProgressLine(eventer, std::move(output)));
  eventer.Event(nullptr, mkSection, "big_work");
  // A new step is shown at once even though the clock has not moved, so the rate limit does not
  // hold back section changes.
  eventer.Event(nullptr, mkSection, "compress");  // no time has passed
  // The width is read again for the next line: at 26 columns only "Compressing files...  25%" (25
  // characters) fits, so the item and the byte counts are dropped.
  columns = 26;
  now += 1;
  eventer.ProgressBytes("big.bin", 1 << 20, 4 << 20);
  EXPECT_EQ(shown, (std::vector<std::string>{"Importing files...", "Compressing files...", "Compressing files...  25%"}));
  // Binding null removes this line before the fixture's eventer ends.
  eventer.BindLine(nullptr);
}

TEST_F(ProgressLineTest, StepNamesComeFromTheSectionsThenTheOperationsThenTheCodeName) {
  // big_work takes its name from Sections, unpack from elsewhere, and mystery has no name, so its
  // code name is shown; each step moves the clock 1 s.
  for (const char* codename : {"big_work", "unpack", "mystery"}) {
    now += 1;
    eventer.Event(nullptr, mkSection, codename);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Importing files...", "Unpacking files...", "mystery"}));
}

TEST_F(ProgressLineTest, NothingShownNothingCleared) {
  // Progress before any section shows nothing, and with nothing shown Shutdown sends no clear.
  eventer.Progress(1, 2);  // no step yet
  eventer.Shutdown();
  EXPECT_TRUE(shown.empty());
}

TEST_F(ProgressLineTest, BytesOfALongWriteReachTheLineAtEveryThousandthAtMost) {
  eventer.Event(nullptr, mkSection, "big_work");
  size_t reports = 0;
  struct Counting : ProgressDisplay {
    size_t* reports;
    uint64_t last = 0;
    explicit Counting(size_t* r) : reports(r) {}
    void ShowSection(const std::string&) override {}
    void ShowProgress(int32_t, int32_t) override {}
    void ShowState(std::string_view, uint64_t done, uint64_t total, bool bytes) override {
      EXPECT_TRUE(bytes);
      EXPECT_GE(done, last);
      EXPECT_LE(done, total);
      last = done;
      ++*reports;
    }
    void Close() override {}
  };
  auto counting = std::make_unique<Counting>(&reports);
  // Kept so the counter can still be read after ownership moves into the eventer.
  Counting& line = *counting;
  eventer.BindLine(std::move(counting));
  {
    ByteProgress progress(&eventer, "x.big", 1'000'000);
    // 100000 adds of 11 bytes come to 1.1 MB, past the 1,000,000 total; the display checks that
    // done never falls and never passes the total.
    for (int i = 0; i < 100'000; ++i) progress.Add(11);  // 1.1 MB: past the total
  }
  // The reports stop at the total, and 900 to 1002 of them amount to about one per thousandth of
  // the total.
  EXPECT_EQ(line.last, 1'000'000u);
  EXPECT_LE(reports, 1002u);
  EXPECT_GE(reports, 900u);
}

}  // namespace
}  // namespace kovra
