#include <gtest/gtest.h>

#include "driver/usage.h"
#include "platform/file_stream.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::ReadText;
using test::RunKovra;
using test::TempDir;

TEST(ProgramEntryTest, WithoutArgumentsPrintsUsageAndExitsWithOne) {
  TempDir dir;
  auto result = RunKovra(dir.Path(), {});
  EXPECT_EQ(result.exitCode, 1);
  std::string expected = "Please specify a script file\r\n" + UsageText() + RunOptionsText();
  ASSERT_GE(result.out.size(), expected.size());
  EXPECT_EQ(result.out.substr(result.out.size() - expected.size()), expected);
  EXPECT_EQ(ReadText(dir / "kovra0.log").find("Statisics"), std::string::npos);
}

TEST(ProgramEntryTest, UsageTextIsExact) {
  std::string usage = UsageText();
  EXPECT_TRUE(usage.starts_with("\r\nUsage\r\n kovra.exe <script file>                      execute script\r\n"));
  EXPECT_TRUE(usage.ends_with(" $mydocumentsfolder$ (User's My Documents folder)\r\n\r\n"));
  EXPECT_NE(usage.find(" Use \"-c\" to compress files.\r\n"), std::string::npos);
  EXPECT_NE(usage.find(" kovra.exe -del <CG FS dir> <intname>            delete intname from FS \r\n"),
            std::string::npos);
  size_t lines = 0;
  for (char c : usage) lines += c == '\n';
  EXPECT_EQ(lines, 42u);  // 41 lines and the empty line after them
}

TEST(ProgramEntryTest, ASecondRunBesideALiveOneUsesTheNextLog) {
  TempDir dir;
  test::WriteFile(dir / "kovra0.log", std::string("live"));
  auto holder = std::make_unique<FileStream>(dir / "kovra0.log", OpenMode::Read, Share::Exclusive);  // as a running kovra holds its log
  test::WriteFile(dir / "s.txt", std::string("trace fine\n"));
  auto result = RunKovra(dir.Path(), {"s.txt"});
  holder.reset();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadText(dir / "kovra0.log"), "live");
  EXPECT_NE(ReadText(dir / "kovra1.log").find("Statisics"), std::string::npos);
}

#ifndef _WIN32
// Windows has no folder that refuses every program alike.
TEST(ProgramEntryTest, ALogThatCannotBeCreatedEndsWithOne) {
  // No one, root included, can create a file in /proc.
  auto result = RunKovra("/proc", {"-none", "x"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out, "Failed opening log file!\r\n");
}
#endif

}  // namespace
}  // namespace kovra
