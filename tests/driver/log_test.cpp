/*
 * Checks TLog, which writes each event to a numbered log file in the folder given to LogOpen and
 * passes the same text to the sink given at construction. The fixture keeps that sink's text so
 * each case can compare it byte for byte with the file read back. The cases fix the prefix of each
 * message kind, which events are counted, the statistics block that closes the log, and which file
 * number a new log takes when an older one exists or is held.
 */
#include "driver/log.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cctype>

#include "platform/file_stream.h"
#include "support/temp_dir.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::ReadText;
using test::TempDir;

struct LogFixture : ::testing::Test {
  TempDir dir;
  std::string console;
  // console is declared before log, so it already exists when the sink captures this; the sink
  // appends, so console keeps the whole echo in order.
  TLog log{[this](std::string_view text) { console.append(text); }};
};

// Headings have no indent, details two spaces, and the other printed kinds five spaces and a tag;
// an empty note shows as "()". mkSection, mkConsoleOn and the two out-of-range kinds print
// nothing, in the file or in the echo.
TEST_F(LogFixture, FormatsEachKindWithCrLf) {
  log.LogOpen(dir.Path());
  log.LogEvent(nullptr, mkHeading, "head");
  log.LogEvent(nullptr, mkDetail, "detail");
  log.LogEvent(nullptr, mkNote, "");
  log.LogEvent(nullptr, mkTrace, "t");
  log.LogEvent(nullptr, mkWarning, "w");
  log.LogEvent(nullptr, mkFatal, "f");
  log.LogEvent(nullptr, mkBreak, "b");
  log.LogEvent(nullptr, mkSection, "parse");
  log.LogEvent(nullptr, mkConsoleOn, "x");
  log.LogEvent(nullptr, static_cast<TMessageKind>(11), "beyond");
  log.LogEvent(nullptr, static_cast<TMessageKind>(200), "beyond");
  // Closing first makes sure the file holds every line before it is read back.
  log.Close();
  const std::string expected =
      "head" KOVRA_LINE_END "  detail" KOVRA_LINE_END "     ()" KOVRA_LINE_END "     TRACE t" KOVRA_LINE_END "     WARNING w" KOVRA_LINE_END "     FATAL f" KOVRA_LINE_END "     BREAK b" KOVRA_LINE_END;
  EXPECT_EQ(ReadText(dir / "kovra0.log"), expected);
  EXPECT_EQ(console, expected);
  EXPECT_EQ(log.MessageCounts[mkWarning], 1);
  EXPECT_EQ(log.MessageCounts[mkFatal], 1);
  EXPECT_EQ(log.MessageCounts[10], 0);
}

TEST_F(LogFixture, EventsWhileEchoIsOffReachOnlyTheFileAndAreNotCounted) {
  log.LogOpen(dir.Path());
  log.LogEvent(nullptr, mkConsoleOff, "");
  log.LogEvent(nullptr, mkWarning, "config.xml is not well formed");
  log.LogEvent(nullptr, mkConsoleOn, "");
  log.LogEvent(nullptr, mkWarning, "counted");
  EXPECT_EQ(log.MessageCounts[mkWarning], 1);
  // Counting follows the echo: the warning logged while it is off is not counted, and neither is
  // the off switch, while the on switch counts once.
  EXPECT_EQ(log.MessageCounts[mkConsoleOff], 0);
  EXPECT_EQ(log.MessageCounts[mkConsoleOn], 1);
  EXPECT_EQ(console, "     WARNING counted" KOVRA_LINE_END);
  // The block reports the one counted warning and closes the log, so the file is read without a
  // Close.
  log.LogStatistics();
  std::string text = ReadText(dir / "kovra0.log");
  EXPECT_NE(text.find("     WARNING config.xml is not well formed" KOVRA_LINE_END), std::string::npos);
  EXPECT_NE(text.find(KOVRA_LINE_END "Statisics " KOVRA_LINE_END "WARNINGS: 1" KOVRA_LINE_END "FATAL ERRORS: 0" KOVRA_LINE_END "EXECUTION TIME: "), std::string::npos);
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogFixture, StatisticsBlockHasTheFixedShape) {
  log.LogOpen(dir.Path());
  log.LogStatistics();
  std::string text = ReadText(dir / "kovra0.log");
  // empty line, header, two counters, time, date, empty line, three closing lines
  EXPECT_TRUE(text.starts_with(KOVRA_LINE_END "Statisics " KOVRA_LINE_END "WARNINGS: 0" KOVRA_LINE_END "FATAL ERRORS: 0" KOVRA_LINE_END "EXECUTION TIME: "));
  size_t time = text.find("EXECUTION TIME: ");
  std::string rest = text.substr(time);
  // Digits as "#": the seconds, then the date and time of the run.
  std::string shape = rest;
  // Digits become '#' so the line can be checked whatever the time taken or the clock reads.
  for (char& c : shape) c = std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
  const size_t seconds = std::string("EXECUTION TIME: ").size();
  const size_t point = shape.find('.');
  ASSERT_NE(point, std::string::npos) << rest;
  EXPECT_GT(point, seconds) << rest;
  EXPECT_EQ(shape.substr(0, point).find_first_not_of('#', seconds), std::string::npos) << rest;
  // Two decimals, so a run of 0.03 sec becomes "#.## sec"; the bracketed stamp follows on its own
  // line, then an empty line.
  EXPECT_TRUE(shape.substr(point).starts_with(".## sec" KOVRA_LINE_END "[##/##/#### ##:##]" KOVRA_LINE_END KOVRA_LINE_END)) << rest;
  size_t lines = 0;
  for (size_t p = 0; (p = text.find(KOVRA_LINE_END, p)) != std::string::npos; p += std::string(KOVRA_LINE_END).size()) ++lines;
  EXPECT_EQ(lines, 10u);
  log.LogStatistics();  // closed: nothing more
  EXPECT_EQ(ReadText(dir / "kovra0.log"), text);
}

TEST_F(LogFixture, FreeOldLogIsReusedAndHeldOneIsSkipped) {
  // A leftover kovra0.log that nothing holds is taken over and truncated, so only "new" remains in
  // it.
  test::WriteFile(dir / "kovra0.log", std::string("old run"));
  log.LogOpen(dir.Path());
  EXPECT_EQ(log.FileName(), dir / "kovra0.log");
  log.LogLine("new");
#ifdef _WIN32
  // The held log's sharing mode binds this process too, and keeps it from
  // being read until it is closed.
  TLog other{[](std::string_view) {}};
  other.LogOpen(dir.Path());
  other.LogLine("second");
  EXPECT_TRUE(other.FileName().ends_with("kovra1.log")) << other.FileName();
  other.Close();
  log.Close();
#else
  EXPECT_EQ(ReadText(dir / "kovra0.log"), "new" KOVRA_LINE_END);

  // A second log while the first is held, from another process.
  int ready[2];
  // The child reports through the pipe; blocking on that read also makes the parent wait until the
  // child has written its log.
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  if (child == 0) {
    TLog other{[](std::string_view) {}};
    other.LogOpen(dir.Path());
    other.LogLine("second");
    // kovra1.log is expected because kovra0.log is still open in the parent.
    char c = other.FileName() == dir / "kovra1.log" ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    ::_exit(0);
  }
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(answer, 'y');
#endif
  EXPECT_EQ(ReadText(dir / "kovra0.log"), "new" KOVRA_LINE_END);
  EXPECT_EQ(ReadText(dir / "kovra1.log"), "second" KOVRA_LINE_END);
}

TEST(LogOpenTest, FolderThatCannotHoldALogRaises) {
  TLog log{[](std::string_view) {}};
  EXPECT_ANY_THROW(log.LogOpen("/nonexistent/folder/for/kovra"));
}

}  // namespace
}  // namespace kovra
