// The Windows progress window library (qvspbar.dll), loaded as the program
// loads it. Windows only: on Linux the window is tested on a private X server
// (tests/progressbar/window/).
#ifdef _WIN32

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "events/progress_library.h"
#include "platform/filesystem.h"
#include "platform/library.h"
#include "progressbar/qvspbar_api.h"

namespace kovra {
namespace {

// The folder the build put the library in, or else this program's own.
std::string LibraryFolder() {
#ifdef KOVRA_PROGRESS_LIBRARY_DIR
  return KOVRA_PROGRESS_LIBRARY_DIR;
#else
  return std::filesystem::path(ProgramPath()).parent_path().string();
#endif
}

std::string LibraryPath() {
  return (std::filesystem::path(LibraryFolder()) / SharedLibraryFileName(qvspbar::kLibraryStem)).string();
}

TEST(Win32ProgressLibraryTest, ExportsTheInterfaceAndTakesAWholeRunOfCalls) {
  std::optional<SharedLibrary> library = SharedLibrary::Load(LibraryPath());
  ASSERT_TRUE(library) << LibraryPath();
  auto setVersion = library->Find<qvspbar::SetVersionFunction>(qvspbar::kSetVersionName);
  auto setSection = library->Find<qvspbar::SetSectionFunction>(qvspbar::kSetSectionName);
  auto setProgress = library->Find<qvspbar::SetProgressFunction>(qvspbar::kSetProgressName);
  auto setTitle = library->Find<qvspbar::SetTitleFunction>(qvspbar::kSetTitleName);
  auto close = library->Find<qvspbar::CloseFunction>(qvspbar::kCloseName);
  auto canShowWindow = library->Find<qvspbar::CanShowWindowFunction>(qvspbar::kCanShowWindowName);
  ASSERT_NE(setVersion, nullptr);
  ASSERT_NE(setSection, nullptr);
  ASSERT_NE(setProgress, nullptr);
  ASSERT_NE(setTitle, nullptr);
  ASSERT_NE(close, nullptr);
  ASSERT_NE(canShowWindow, nullptr);
  // Without a window (Wine without a display) every call does nothing; it
  // must still not fail.
  canShowWindow();

  // In the program's order, with the awkward values the program can send:
  // text outside ASCII, a total of 0, a count beyond its total, parts past
  // 100, counts near 2^31, no text at all.
  setTitle("Kovra test");
  setVersion(5, 3, 10, "ALPHA");
  setSection("Reading the script \xe4\xf6\xfc", 20, 0);
  for (int32_t line = 0; line <= 40; ++line) setProgress(line, 40);
  setProgress(3, 0);
  setProgress(9, 1);
  setSection("Writing", 90, 0);
  setProgress(1500000000, 2000000000);
  setSection(nullptr, 5, 0);
  setTitle(nullptr);
  close();

  // A call after close makes a new window; close frees that one too.
  setSection("Again", 10, 0);
  setProgress(1, 2);
  close();
  close();
}

TEST(Win32ProgressLibraryTest, IsBoundByTheProgramAndUnloadedAtShutdown) {
  {
    std::optional<SharedLibrary> library = SharedLibrary::Load(LibraryPath());
    ASSERT_TRUE(library) << LibraryPath();
    auto canShowWindow = library->Find<qvspbar::CanShowWindowFunction>(qvspbar::kCanShowWindowName);
    ASSERT_NE(canShowWindow, nullptr);
    if (canShowWindow() == 0) GTEST_SKIP() << "no desktop to show the window on (Wine needs an X display)";
  }
  TEventer eventer;
  std::vector<std::string> logged;
  eventer.OnEvent = [&](const void*, TMessageKind, const std::string& text) { logged.push_back(text); };
  eventer.Title = "Kovra test";
  eventer.Sections = {{"parse", "Reading the script", 5}, {"apply", "Applying", 95}};
  ASSERT_TRUE(LoadProgressBar(eventer, LibraryFolder()));
  EXPECT_TRUE(eventer.Enabled);
  eventer.Version(5, 3, 10, "ALPHA");
  eventer.Event(nullptr, mkSection, "parse");
  eventer.Progress(1, 2);
  eventer.Event(nullptr, mkSection, "apply");
  eventer.Progress(2, 2);
  // Section events go to the window, not to the log.
  EXPECT_TRUE(logged.empty());
  eventer.Shutdown();
}

}  // namespace
}  // namespace kovra

#endif  // _WIN32
