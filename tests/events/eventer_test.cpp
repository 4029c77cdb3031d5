/*
 * Tests how TEventer routes its calls. With no display bound, sections and notes reach the OnEvent
 * handler and Progress goes nowhere. A display bound with BindDisplay takes sections and progress
 * instead, and Shutdown closes it and clears Enabled. A line bound with BindLine sees every
 * section and progress call beside any window and gets byte progress raw, while the window gets it
 * scaled into 10000 steps. FakeDisplay writes each call as text into a vector, so the tests
 * compare whole call sequences.
 */
#include "events/eventer.h"

#include <gtest/gtest.h>

#include <memory>

namespace kovra {
namespace {

struct Recorded {
  TMessageKind kind;
  std::string text;
};

// Records each ProgressDisplay call as a string in a vector the test owns; the vector must outlive
// the display, because the eventer still calls Close on it at Shutdown.
struct FakeDisplay : ProgressDisplay {
  std::vector<std::string>* log;
  explicit FakeDisplay(std::vector<std::string>* l) : log(l) {}
  void ShowSection(const std::string& c) override { log->push_back("section " + c); }
  void ShowProgress(int32_t cur, int32_t total) override {
    log->push_back("progress " + std::to_string(cur) + "/" + std::to_string(total));
  }
  void ShowState(std::string_view item, uint64_t done, uint64_t total, bool bytes) override {
    log->push_back("state " + std::string(item) + " " + std::to_string(done) + "/" + std::to_string(total) +
                   (bytes ? " bytes" : ""));
  }
  void Close() override { log->push_back("close"); }
};

TEST(EventerTest, WithoutADisplayEveryEventReachesTheHandlerInOrder) {
  TEventer eventer;
  // Sent before OnEvent is set, so it is dropped and seen starts empty.
  eventer.Event(nullptr, mkWarning, "lost: no handler yet");
  std::vector<Recorded> seen;
  eventer.OnEvent = [&](const void*, TMessageKind k, const std::string& t) { seen.push_back({k, t}); };
  eventer.Event(nullptr, mkSection, "parse");
  eventer.Event(nullptr, mkNote, "n");
  // With no display, progress is not passed to the handler either, which is why seen holds only
  // two events.
  eventer.Progress(1, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, mkSection);
  EXPECT_EQ(seen[0].text, "parse");
  EXPECT_EQ(seen[1].kind, mkNote);
  eventer.Shutdown();
}

TEST(EventerTest, ABoundDisplayTakesSectionsAndProgressAndIsClosedOnShutdown) {
  TEventer eventer;
  std::vector<std::string> display;
  std::vector<Recorded> seen;
  eventer.OnEvent = [&](const void*, TMessageKind k, const std::string& t) { seen.push_back({k, t}); };
  // Binding a display is what turns Enabled on.
  eventer.BindDisplay(std::make_unique<FakeDisplay>(&display));
  EXPECT_TRUE(eventer.Enabled);
  eventer.Event(nullptr, mkSection, "mount");
  // A detail is not a section, so it still reaches the handler while the display is bound.
  eventer.Event(nullptr, mkDetail, "d");
  eventer.Progress(3, 4);
  eventer.Shutdown();
  EXPECT_EQ(display, (std::vector<std::string>{"section mount", "progress 3/4", "close"}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, mkDetail);
  EXPECT_FALSE(eventer.Enabled);
}

TEST(EventerTest, TheLineSeesEverySectionAndProgressBesideTheWindowAndNeverTheLog) {
  TEventer eventer;
  std::vector<std::string> window, line;
  std::vector<Recorded> seen;
  eventer.OnEvent = [&](const void*, TMessageKind k, const std::string& t) { seen.push_back({k, t}); };
  // A line alone leaves Enabled false, and sections keep reaching the handler until a window is
  // bound.
  eventer.BindLine(std::make_unique<FakeDisplay>(&line));
  EXPECT_FALSE(eventer.Enabled);
  eventer.Event(nullptr, mkSection, "parse");  // no window: the log's handler gets it too
  eventer.BindDisplay(std::make_unique<FakeDisplay>(&window));
  eventer.Event(nullptr, mkSection, "big_work");
  // The window gets the unscaled 1/4, and the line gets the same count as a state with its item
  // name.
  eventer.Progress(1, 4, "b.big");
  // Half of the second of four archives: 3/8 of the section.
  eventer.ProgressBytes("b.big", 50, 100);
  eventer.Event(nullptr, mkSection, "unpack");
  // Without a count for the step, the bytes span the whole section.
  eventer.ProgressBytes("c.big", 1, 4);
  eventer.Shutdown();
  EXPECT_EQ(line, (std::vector<std::string>{"section parse", "section big_work", "state b.big 1/4", "state b.big 50/100 bytes",
                                            "section unpack", "state c.big 1/4 bytes", "close"}));
  EXPECT_EQ(window, (std::vector<std::string>{"section big_work", "progress 1/4", "progress 3750/10000",
                                              "section unpack", "progress 2500/10000", "close"}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "parse");
}

TEST(EventerTest, ReportWithoutAnEventerSendsNothing) {
  // Both helpers take a null eventer and must return without doing anything; the test passes if
  // nothing crashes.
  Report(nullptr, nullptr, mkFatal, "nobody listens");
  ReportProgress(nullptr, 1, 1);
}

}  // namespace
}  // namespace kovra
