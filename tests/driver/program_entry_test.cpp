/*
 * Runs the program in a temporary working folder and checks its exit code, its console output and
 * the log files it leaves. The cases cover a run with no arguments, the exact shape of the usage
 * text, and the help and version words. They also check which log file a run picks when kovra0.log
 * is held open, the fallback to the state folder (or to no log) when the working folder refuses
 * new files, and the -log= option.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/usage.h"
#include "platform/file_stream.h"
#include "platform/system_text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::ReadText;
using test::RunKovra;
using test::TempDir;
using test::WriteFile;

TEST(ProgramEntryTest, WithoutArgumentsPrintsUsageAndExitsWithOne) {
  TempDir dir;
  auto result = RunKovra(dir.Path(), {});
  EXPECT_EQ(result.exitCode, 1);
  std::string expected = "Please specify a script file" KOVRA_LINE_END + UsageText() + MoreUsageText();
  EXPECT_NE(result.out.find(expected), std::string::npos);
  // The console output closes with the path of the log, and a run with no held log uses kovra0.log
  // in the working folder.
  EXPECT_TRUE(result.out.ends_with("Log: " + dir / "kovra0.log" KOVRA_LINE_END)) << result.out;
  // A log is still written when no script is given, but it holds no statistics section.
  EXPECT_EQ(ReadText(dir / "kovra0.log").find("Statisics"), std::string::npos);
}

TEST(ProgramEntryTest, UsageTextIsExact) {
  std::string usage = UsageText();
  const std::string name = kProgramName;
  EXPECT_TRUE(usage.starts_with(KOVRA_LINE_END "Usage" KOVRA_LINE_END " " + name +
                                " <script file>                      execute script" KOVRA_LINE_END));
  EXPECT_TRUE(usage.ends_with(" $mydocumentsfolder$ (User's My Documents folder)" KOVRA_LINE_END KOVRA_LINE_END));
  EXPECT_NE(usage.find(" Use \"-c\" to compress files." KOVRA_LINE_END), std::string::npos);
  EXPECT_NE(usage.find(" " + name + " -del <CG FS dir> <intname>            delete intname from FS " KOVRA_LINE_END),
            std::string::npos);
  size_t lines = 0;
  for (char c : usage) lines += c == '\n';
  // Counting '\n' gives 42, since the text ends with two line ends in a row.
  EXPECT_EQ(lines, 42u);  // 41 lines and the empty line after them
  // Where the line end is "\r\n", the text begins with one, so its first '\r' is at index 0; with
  // a plain '\n' line end, no '\r' appears at all.
  EXPECT_EQ(usage.find("\r"), std::string(KOVRA_LINE_END).size() == 2 ? 0u : std::string::npos);
}

TEST(ProgramEntryTest, HelpNamesEveryOperationAndOptionAndVersionPrintsTheBannerLine) {
  TempDir dir;
  for (const char* word : {"-h", "-help", "--help", "-?"}) {
    auto result = RunKovra(dir.Path(), {word});
    EXPECT_EQ(result.exitCode, 0) << word;
    EXPECT_EQ(result.out, UsageText() + MoreUsageText()) << word;
  }
  const std::string help = UsageText() + MoreUsageText();
  for (const char* word : {"-createfs", "-depackfs", "-ld", "-undo", "-history", "-noprogress", "-showprogress",
                           "-freespace=", "-config=", "-fshhashing=", "-preview", "-log=", "-decompress",
                           "-create_paths", "-clear"}) {
    EXPECT_NE(help.find(std::string(" ") + word), std::string::npos) << word;
  }
  for (const char* word : {"-version", "--version"}) {
    auto result = RunKovra(dir.Path(), {word});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.starts_with("Kovra v.")) << result.out;
    // The version output is a single line: its first line end is also its last characters.
    EXPECT_EQ(result.out.find(KOVRA_LINE_END), result.out.size() - std::string(KOVRA_LINE_END).size());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "kovra0.log"));  // nothing touched
}

TEST(ProgramEntryTest, ASecondRunBesideALiveOneUsesTheNextLog) {
  TempDir dir;
  test::WriteFile(dir / "kovra0.log", std::string("live"));
  // Opening kovra0.log exclusively keeps the run from taking it, so the run must move on to
  // kovra1.log; the holder is released only after the run has ended.
  auto holder = std::make_unique<FileStream>(dir / "kovra0.log", OpenMode::Read, Share::Exclusive);  // as a running kovra holds its log
  test::WriteFile(dir / "s.txt", std::string("trace fine\n"));
  auto result = RunKovra(dir.Path(), {"s.txt"});
  holder.reset();
  EXPECT_EQ(result.exitCode, 0);
  // The held log keeps its own text untouched.
  EXPECT_EQ(ReadText(dir / "kovra0.log"), "live");
  EXPECT_NE(ReadText(dir / "kovra1.log").find("Statisics"), std::string::npos);
}

#ifndef _WIN32
// Windows has no folder that refuses every program alike.
TEST(ProgramEntryTest, ALogThatCannotBeMadeHereGoesToTheStateFolderOrNowhere) {
  // No one, root included, can create a file in /proc.
  TempDir state;
  WriteFile(state / "s.txt", std::string("trace fine\n"));
  // /proc as the working folder forces the log out of it, and XDG_STATE_HOME points the fallback
  // at the temporary folder.
  auto result = RunKovra("/proc", {state / "s.txt"}, {"XDG_STATE_HOME=" + state.Path()});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(ReadText(state / "kovra/kovra0.log").find("TRACE fine"), std::string::npos);
  EXPECT_TRUE(result.out.ends_with("Log: " + state / "kovra/kovra0.log" KOVRA_LINE_END)) << result.out;

  // A state folder that cannot be made either: one warning, and the run goes on.
  WriteFile(state / "blocked", std::string("a file, not a folder"));
  // The variable names a plain file, so no kovra folder can be made under it.
  result = RunKovra("/proc", {state / "s.txt"}, {"XDG_STATE_HOME=" + state / "blocked"});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_TRUE(result.out.starts_with("WARNING No log is written: ")) << result.out;
  EXPECT_NE(result.out.find("TRACE fine"), std::string::npos);
  EXPECT_TRUE(result.out.ends_with("No log was written" KOVRA_LINE_END)) << result.out;
}
#endif

TEST(ProgramEntryTest, TheLogOptionChoosesTheFile) {
  TempDir dir;
  WriteFile(dir / "s.txt", std::string("trace fine\n"));
  // An absolute path is given, so the log lands in the same place whatever the working folder is.
  auto result = RunKovra(dir.Path(), {"-log=" + dir / "my.log", "s.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(ReadText(dir / "my.log").find("TRACE fine"), std::string::npos);
  // Once -log= names a file, the default numbered log is not created at all.
  EXPECT_FALSE(std::filesystem::exists(dir / "kovra0.log"));
}

}  // namespace
}  // namespace kovra
