#include "events/eventer.h"

#include <gtest/gtest.h>

#include <memory>

namespace kovra {
namespace {

struct Recorded {
  TMessageKind kind;
  std::string text;
};

struct FakeDisplay : ProgressDisplay {
  std::vector<std::string>* log;
  explicit FakeDisplay(std::vector<std::string>* l) : log(l) {}
  void ShowSection(const std::string& c) override { log->push_back("section " + c); }
  void ShowProgress(int32_t cur, int32_t total) override {
    log->push_back("progress " + std::to_string(cur) + "/" + std::to_string(total));
  }
  void Close() override { log->push_back("close"); }
};

TEST(EventerTest, WithoutADisplayEveryEventReachesTheHandlerInOrder) {
  TEventer eventer;
  eventer.Event(nullptr, mkWarning, "lost: no handler yet");
  std::vector<Recorded> seen;
  eventer.OnEvent = [&](const void*, TMessageKind k, const std::string& t) { seen.push_back({k, t}); };
  eventer.Event(nullptr, mkSection, "parse");
  eventer.Event(nullptr, mkNote, "n");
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
  eventer.BindDisplay(std::make_unique<FakeDisplay>(&display));
  EXPECT_TRUE(eventer.Enabled);
  eventer.Event(nullptr, mkSection, "mount");
  eventer.Event(nullptr, mkDetail, "d");
  eventer.Progress(3, 4);
  eventer.Shutdown();
  EXPECT_EQ(display, (std::vector<std::string>{"section mount", "progress 3/4", "close"}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, mkDetail);
  EXPECT_FALSE(eventer.Enabled);
}

TEST(EventerTest, ReportWithoutAnEventerSendsNothing) {
  Report(nullptr, nullptr, mkFatal, "nobody listens");
  ReportProgress(nullptr, 1, 1);
}

}  // namespace
}  // namespace kovra
