// The real progress window library, loaded through the real binding, shown on
// a private X server and looked at from outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "events/progress_library.h"
#include "progressbar/window/window_session.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra::test {
namespace {

constexpr int kWindowWidth = 362, kWindowHeight = 65;

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SharedDisplay().Available()) GTEST_SKIP() << "no X server for the window: " << SharedDisplay().Reason();
    probe = std::make_unique<X11Probe>(SharedDisplay().Name());
  }
  void TearDown() override { eventer.Shutdown(); }

  // Loads the library from the build and waits until its window is on screen.
  unsigned long ShowWindow(const std::string& title, TPBarSectionArr sections, const std::string& first) {
    eventer.Title = title;
    eventer.Sections = std::move(sections);
    EXPECT_TRUE(LoadProgressBar(eventer, KOVRA_PROGRESS_LIBRARY_DIR));
    EXPECT_TRUE(eventer.Enabled);
    eventer.Event(nullptr, mkSection, first);
    std::optional<unsigned long> window;
    EXPECT_TRUE(KeepLiveUntil(eventer, 0, 1, [&] { return (window = probe->FindWindow(title)).has_value(); }));
    return window.value_or(0);
  }

  TEventer eventer;
  std::unique_ptr<X11Probe> probe;
};

TEST_F(ProgressWindowTest, IsABorderlessWindowAboveOthersCentredAt362By65) {
  unsigned long window = ShowWindow("Kovra window test", {{"parse", "Reading the script", 10}}, "parse");
  ASSERT_NE(window, 0u);
  WindowPlace place = probe->Place(window);
  EXPECT_EQ(place.width, kWindowWidth);
  EXPECT_EQ(place.height, kWindowHeight);
  EXPECT_EQ(place.x, (probe->ScreenWidth() - kWindowWidth) / 2);
  EXPECT_EQ(place.y, (probe->ScreenHeight() - kWindowHeight) / 2);
  EXPECT_TRUE(probe->HasState(window, "_NET_WM_STATE_ABOVE"));
  EXPECT_TRUE(probe->AsksForNoFrame(window));

  // Inside the outline the body is white; the corners are cut away.
  ScreenImage shot;
  EXPECT_TRUE(KeepLiveUntil(eventer, 0, 1, [&] {
    shot = probe->Grab(probe->Place(window));
    Rgb body = shot.At(kWindowWidth / 2, 3);
    return body.r == 255 && body.g == 255 && body.b == 255;
  }));
  Rgb corner = shot.At(0, 0);
  EXPECT_FALSE(corner.r == 255 && corner.g == 255 && corner.b == 255);

  eventer.Shutdown();
  EXPECT_FALSE(probe->FindWindow("Kovra window test").has_value());
}

TEST_F(ProgressWindowTest, BarFillsWithSectionsAndProgressAndTheTextsShow) {
  unsigned long window =
      ShowWindow("Kovra bar test", {{"read", "Reading files...", 40}, {"write", "Writing files...", 60}}, "read");
  ASSERT_NE(window, 0u);
  const int inner = kBarWidth - 2;  // inside the trough's one-pixel border
  struct Step {
    const char* section;  // announced before the progress, or nullptr
    int32_t current, total;
    int position;  // where the bar must then stand, 0 to 100
  };
  const Step steps[] = {
      {nullptr, 0, 4, 0}, {nullptr, 1, 4, 10}, {nullptr, 3, 4, 30}, {"write", 0, 2, 40}, {nullptr, 1, 2, 70},
      {nullptr, 2, 2, 100},
  };
  int lastFill = -1;
  for (const Step& step : steps) {
    if (step.section) eventer.Event(nullptr, mkSection, step.section);
    const int expected = step.position * inner / 100;
    int fill = -1;
    EXPECT_TRUE(KeepLiveUntil(eventer, step.current, step.total, [&] {
      fill = FilledBarPixels(probe->Grab(probe->Place(window)));
      return std::abs(fill - expected) <= 3;
    })) << "at " << step.position << " the fill is " << fill << " pixels, expected about " << expected;
    EXPECT_GE(fill, lastFill);
    lastFill = fill;
  }

  // The version line runs far to the right of the first "Kovra"; the
  // section's text is drawn below the bar.
  eventer.Version(5, 3, 10, "ALPHA");
  auto inkRightOf = [](const ScreenImage& shot, int top, int bottom) {
    int right = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 8; x < 330; ++x) {
        Rgb p = shot.At(x, y);
        if (p.r < 230 || p.g < 230 || p.b < 230) right = std::max(right, x);
      }
    return right;
  };
  EXPECT_TRUE(KeepLiveUntil(eventer, 2, 2, [&] { return inkRightOf(probe->Grab(probe->Place(window)), 7, 20) > 120; }));
  EXPECT_GT(inkRightOf(probe->Grab(probe->Place(window)), 46, 62), 60);
}

TEST_F(ProgressWindowTest, ClicksOnTheBarAndTheMinimiseButtonDoNotHoldTheRun) {
  unsigned long window = ShowWindow("Kovra click test", {{"read", "Reading files...", 100}}, "read");
  ASSERT_NE(window, 0u);
  const WindowPlace place = probe->Place(window);
  const int windows = probe->CountWindows();
  // Anything modal would keep the next progress call from returning.
  probe->Click(place.x + kBarLeft + 100, place.y + kBarTop + kBarHeight / 2);
  for (int32_t step = 0; step <= 10; ++step) {
    eventer.Progress(step, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(probe->CountWindows(), windows);
  // Xvfb has no window manager to minimise the window, so it stays; the run
  // goes on all the same.
  probe->Click(place.x + 345, place.y + 12);
  EXPECT_TRUE(KeepLiveUntil(eventer, 5, 10, [&] {
    return std::abs(FilledBarPixels(probe->Grab(place)) - (kBarWidth - 2) / 2) <= 3;
  }));
}

TEST_F(ProgressWindowTest, ProgramWithTheWindowEndsNormally) {
  TempDir dir;
  WriteFile(dir / "config.xml", std::string("<config><progressbar><visible>1</visible></progressbar></config>"));
  WriteFile(dir / "run.txt", std::string("trace one\r\ntrace two\r\ntrace three\r\n"));
  for (auto args : {std::vector<std::string>{"run.txt"}, std::vector<std::string>{"run.txt", "-showprogress"}}) {
    ProgramResult result = RunKovra(dir.Path(), args, {"DISPLAY=" + SharedDisplay().Name()});
    EXPECT_EQ(result.exitCode, 0) << args.back();
    EXPECT_EQ(result.err, "") << args.back();
    EXPECT_NE(ReadText(dir / "kovra0.log").find("Statisics"), std::string::npos) << args.back();
  }
}

}  // namespace
}  // namespace kovra::test
