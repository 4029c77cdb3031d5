// The binding of the progress window library, against stand-ins that record
// every call (tests/events/fake_progress_library.cpp).
#include "events/progress_library.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "platform/filesystem.h"
#include "platform/library.h"
#include "platform/native_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteFile;

struct Logged {
  TMessageKind kind;
  std::string text;
  bool operator==(const Logged&) const = default;
};

// Copies a stand-in to `folder` under the real library's file name.
std::string Install(const char* builtFake, const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::string target = folder + "/" + SharedLibraryFileName("qvspbar");
  std::filesystem::copy_file(builtFake, target, std::filesystem::copy_options::overwrite_existing);
  return target;
}

class ProgressLibraryTest : public ::testing::Test {
 protected:
  ProgressLibraryTest() {
    eventer.OnEvent = [this](const void*, TMessageKind kind, const std::string& text) {
      logged.push_back({kind, text});
    };
  }
  // Installs a stand-in beside the "program" and holds it loaded, so its
  // record outlives the binding's unload.
  void UseFake(const char* builtFake) { fake = SharedLibrary::Load(Install(builtFake, dir.Path())); }
  std::string Calls() const { return fake->Find<const char* (*)()>("fakeCalls")(); }

  TempDir dir;
  TEventer eventer;
  std::vector<Logged> logged;
  std::optional<SharedLibrary> fake;
};

TEST_F(ProgressLibraryTest, BoundLibraryShowsTitleSectionsProgressAndVersionAndIsClosed) {
  UseFake(KOVRA_FAKE_PROGRESS_FULL);
  eventer.Title = "Working";
  eventer.Sections = {{"mount", "Reading", 5}, {"compress", "Packing", 20}, {"mount", "Again", 7}};
  ASSERT_TRUE(LoadProgressBar(eventer, dir.Path()));
  EXPECT_TRUE(eventer.Enabled);
  eventer.Event(nullptr, mkSection, "mount");
  eventer.Event(nullptr, mkSection, "Mount");  // names match exactly: shows nothing, and is not logged
  eventer.Event(nullptr, mkNote, "note");
  eventer.Progress(3, 4);
  eventer.Version(5, 3, 10, "ALPHA");
  eventer.Shutdown();
  eventer.Progress(4, 4);
  EXPECT_EQ(Calls(),
            "setTitle Working\n"
            // Both sections called "mount" run, so the first is completed at once.
            "setTitle Working\nsetSection Reading 5 0\n"
            "setTitle Working\nsetSection Again 7 0\n"
            "setProgress 3 4\n"
            "setVersion 5 3 10 ALPHA\n"
            "close\n");
  EXPECT_EQ(logged, (std::vector<Logged>{{mkNote, "note"}}));
  EXPECT_FALSE(eventer.Enabled);
}

TEST_F(ProgressLibraryTest, LibraryWithoutCloseIsBoundAndOnlyUnloaded) {
  UseFake(KOVRA_FAKE_PROGRESS_NO_CLOSE);
  // The C library under it has a "close"; that is not the library's own.
  EXPECT_EQ(fake->Find<void (*)()>("close"), nullptr);
  EXPECT_NE(fake->Find<void (*)()>("setTitle"), nullptr);
  ASSERT_TRUE(LoadProgressBar(eventer, dir.Path()));
  eventer.Shutdown();
  EXPECT_EQ(Calls(), "setTitle \n");
}

TEST_F(ProgressLibraryTest, LibraryThatCannotServeLeavesTheDispatcherDisabled) {
  for (const char* variant : {KOVRA_FAKE_PROGRESS_NO_VERSION, KOVRA_FAKE_PROGRESS_NO_WINDOW}) {
    TempDir folder;
    fake = SharedLibrary::Load(Install(variant, folder.Path()));
    EXPECT_FALSE(LoadProgressBar(eventer, folder.Path())) << variant;
    EXPECT_FALSE(eventer.Enabled);
    eventer.Event(nullptr, mkSection, "parse");
    eventer.Shutdown();
    // Not a single call, close included; the section went to the log.
    EXPECT_EQ(Calls(), "") << variant;
    fake.reset();
  }
  EXPECT_EQ(logged, (std::vector<Logged>{{mkSection, "parse"}, {mkSection, "parse"}}));
}

#ifndef _WIN32
// Windows installs keep the library beside the program.
TEST_F(ProgressLibraryTest, AnInstalledLibraryIsFoundRelativeToTheProgram) {
  const std::string program = dir / "usr/bin";
  std::filesystem::create_directories(program);
  const std::string installed = InstalledLibraryPath(program + "/", SharedLibraryFileName("qvspbar"));
  // GNUInstallDirs' library folder, e.g. usr/lib/kovra/.
  EXPECT_TRUE(std::filesystem::path(installed).lexically_normal().string().starts_with(dir / "usr/lib")) << installed;
  EXPECT_TRUE(installed.ends_with("/kovra/libqvspbar.so")) << installed;
  fake = SharedLibrary::Load(Install(KOVRA_FAKE_PROGRESS_FULL, ExtractFilePath(installed)));
  ASSERT_TRUE(LoadProgressBar(eventer, program));
  eventer.Shutdown();
  EXPECT_EQ(Calls(), "setTitle \nclose\n");
}
#endif

TEST_F(ProgressLibraryTest, NoLibraryAnywhereIsNoError) {
#ifdef _WIN32
  // Windows always searches the program's own folder, where the build puts
  // the real library.
  if (FileExists(ExtractFilePath(ProgramPath()) + SharedLibraryFileName("qvspbar"))) {
    GTEST_SKIP() << "the test program's folder holds the built progress library";
  }
#endif
  EXPECT_FALSE(LoadProgressBar(eventer, dir.Path()));
  EXPECT_FALSE(LoadProgressBar(eventer, ""));
  EXPECT_FALSE(eventer.Enabled);
  EXPECT_TRUE(logged.empty());
}

TEST(SharedLibraryTest, MissingLibrariesDoNotLoad) {
  TempDir dir;
  WriteFile(dir / "libbroken.so", std::string("not a library"));
  EXPECT_FALSE(SharedLibrary::Load(dir / "libnothing.so"));
  EXPECT_FALSE(SharedLibrary::Load(dir / "libbroken.so"));
  EXPECT_FALSE(SharedLibrary::Load("libkovra-no-such-library.so"));
  EXPECT_FALSE(SharedLibrary::Load(""));
}

TEST(VersionNumberTest, DecimalIntegersOnly) {
  const std::pair<const char*, int32_t> cases[] = {
      {"5", 5},       {"10", 10},    {" 3 ", 3},   {"+7", 7},      {"-2", -2},         {"2147483647", INT32_MAX},
      {"", 0},        {"x3", 0},     {"$1F", 0},   {"0x10", 0},    {"3.1", 0},         {"2147483648", 0},
      {"+-5", 0},     {"+", 0},      {"7 b", 0},   {"$kovra_ver_major$", 0},
  };
  for (auto [text, value] : cases) EXPECT_EQ(VersionNumber(text), value) << '"' << text << '"';
}

// The program's load points, with a copy of kovra whose library is found
// only through the system's library search (LD_LIBRARY_PATH; PATH on Windows).
class ProgramLoadsProgressLibraryTest : public ::testing::Test {
 protected:
  ProgramLoadsProgressLibraryTest() {
    std::filesystem::create_directories(root / "bin");
    std::filesystem::create_directories(root / "work");
    std::filesystem::copy_file(KOVRA_BINARY, root / "bin/kovra");
    Install(KOVRA_FAKE_PROGRESS_FULL, root / "lib");
  }
  test::ProgramResult Run(const std::vector<std::string>& args) {
#ifdef _WIN32
    const char* path = std::getenv("PATH");
    const std::string searched = "PATH=" + root / "lib" + ";" + (path ? path : "");
#else
    const std::string searched = "LD_LIBRARY_PATH=" + root / "lib";
#endif
    return test::RunProgram(root / "work", root / "bin/kovra", args,
                            {searched, "KOVRA_FAKE_PROGRESS_RECORD=" + root / "record"});
  }
  std::string Record() const { return ReadText(root / "record"); }
  TempDir root;
};

TEST_F(ProgramLoadsProgressLibraryTest, ShowProgressLoadsBeforeTheConfigurationIsRead) {
  auto result = Run({"-showprogress", "missing.txt"});
  // The script does not exist: the run ends with 2 after loading the window
  // all the same.
  EXPECT_EQ(result.exitCode, 2) << result.err;
  // The title is still empty: the configuration comes later.
  EXPECT_EQ(Record(), "setTitle \nsetVersion 5 3 10 ALPHA\nclose\n");
}

TEST_F(ProgramLoadsProgressLibraryTest, ConfigurationThatAsksForTheWindowLoadsItAfterReading) {
  WriteFile(root / "work/config.xml", std::string("<config><progressbar><visible>1</visible>"
                                                  "<title>Busy</title></progressbar></config>"));
  WriteFile(root / "work/run.txt", std::string("trace one\r\ntrace two\r\n"));
  auto result = Run({"run.txt"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Record(),
            "setTitle Busy\nsetVersion 5 3 10 ALPHA\n"
            "setTitle Busy\nsetSection Initalizing... 5 0\n"
            "setProgress 0 2\nsetProgress 1 2\nsetProgress 2 2\n"
            "close\n");
}

TEST_F(ProgramLoadsProgressLibraryTest, LibraryBesideTheProgramIsTakenEvenWhenItCannotServe) {
  Install(KOVRA_FAKE_PROGRESS_NO_VERSION, root / "bin");
  auto result = Run({"-showprogress", "missing.txt"});
  // The script does not exist: the run ends with 2 after loading the window
  // all the same.
  EXPECT_EQ(result.exitCode, 2) << result.err;
  EXPECT_EQ(Record(), "");
}

TEST(ProgressWindowWithoutDisplayTest, RunGoesOnWithTheLogAlone) {
  TempDir dir;
  WriteFile(dir / "config.xml", std::string("<config><progressbar><visible>1</visible></progressbar></config>"));
  WriteFile(dir / "run.txt", std::string("trace one\r\n"));
  for (auto args : {std::vector<std::string>{"run.txt", "-showprogress"}, std::vector<std::string>{"run.txt"}}) {
    // The real library beside the real program, with no display to open.
    auto result = test::RunKovra(dir.Path(), args,
                                 {"DISPLAY", "WAYLAND_DISPLAY", "LSAN_OPTIONS=print_suppressions=0:suppressions=" KOVRA_TOOLKIT_LEAKS});
    EXPECT_EQ(result.exitCode, 0) << args.back();
    EXPECT_EQ(result.err, "") << args.back();
    std::string log = ReadText(dir / "kovra0.log");
    EXPECT_NE(log.find("Statisics"), std::string::npos) << log;
  }
  EXPECT_NE(ReadText(dir / "kovra0.log").find("TRACE one"), std::string::npos);
}

}  // namespace
}  // namespace kovra
