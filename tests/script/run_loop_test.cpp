/*
 * Tests how the script parser walks its lines: the command word, typo warnings for unknown words,
 * the archive number after "|", goto and labels, break, if/else/endif blocks, include, limits on
 * growth, script files and progress. Most checks run lines through CapturingParser::Run and
 * compare the exact list of events it records. Line numbers in warnings count from 1 within the
 * lines passed to Run, which come from no file.
 */
#include <gtest/gtest.h>

#include "script/scnparser.h"
#include "script_test_support.h"

namespace kovra {
namespace {

using test::CapturingParser;
using test::WriteFile;
using Lines = std::vector<std::string>;

// One named script and the events it must produce, in order.
struct FlowCase {
  const char* name;
  Lines script;
  Lines events;
};

// A new parser for each case keeps variables and jumps of one case from reaching the next.
void RunCases(const std::vector<FlowCase>& cases) {
  for (const FlowCase& c : cases) {
    CapturingParser p;
    EXPECT_EQ(p.Run(c.script), c.events) << c.name;
  }
}

// Lines of one or two characters and lines starting with ";" after blanks give no event. The
// argument is expanded, an unset variable such as $b$ stays as written, and a variable cannot
// supply the command word.
TEST(RunLoopTest, LineSyntax) {
  RunCases({
      {"comments and short lines", {"  ;set $x$, 1", "x", "ab", "trace $x$"}, {"TRACE $x$"}},
      {"only a space separates the command word", {"trace\tx", "trace x\ty"}, {"TRACE x\ty"}},
      {"unknown words do nothing", {"frobnicate", "endif", "mountfs"}, {}},
      {"the argument text is trimmed and expanded", {"set $a$, A", "trace   $a$ and $b$   "}, {"TRACE A and $b$"}},
      {"the command word is never expanded", {"set $t$, trace", "$t$ x"}, {}},
  });
}

// A word that matches no keyword does nothing, but a likely typo is named;
// one that begins with "-" meant a file command, so its work is skipped.
TEST(RunLoopTest, MistypedCommandWordsAreNamed) {
  // Builds the warning text expected for an unknown word; an empty keyword means the warning makes
  // no suggestion.
  auto unknown = [](const std::string& word, int line, const std::string& keyword) {
    return "WARNING Unknown command '" + word + "' (the lines of the command-line operation, line " +
           std::to_string(line) + ")" + (keyword.empty() ? "" : "; did you mean '" + keyword + "'?");
  };
  struct Case {
    const char* name;
    Lines script;
    Lines events;
    int64_t skipped;
  } cases[] = {
      {"an added letter", {"mountfss C:\\x"}, {unknown("mountfss", 1, "mountfs")}, 0},
      {"letter case", {"Trace x", "MountFS C:\\x"}, {unknown("Trace", 1, "trace"), unknown("MountFS", 2, "mountfs")}, 0},
      {"two neighbours swapped", {"mountsf x"}, {unknown("mountsf", 1, "mountfs")}, 0},
      {"two edits reach a long keyword", {"fshashin off"}, {unknown("fshashin", 1, "fshhashing")}, 0},
      {"one edit reaches a short one", {"cpy", "cp"}, {unknown("cpy", 1, "copy")}, 0},
      {"three edits reach none", {"mntfss x"}, {}, 0},
      {"a file command", {"-x data/a.txt, a.txt", "-delete data/a.txt"},
       {unknown("-x", 1, "-r"), unknown("-delete", 2, "")}, 2},
      {"a line of its own, up to a tab", {"disablbh", "copyy\tx"},
       {unknown("disablbh", 1, "disablebh"), unknown("copyy", 2, "copy")}, 0},
      {"not a command", {"-------", "frobnicate"}, {}, 0},
      {"labels that a goto names", {"goto copyy", "copyy", "set $l$, brake", "goto $l$", "brake"}, {}, 0},
  };
  for (const Case& c : cases) {
    CapturingParser p;
    // The summary counts file commands whose work was skipped, which only the "-" cases raise.
    TRunSummary summary;
    p.parser.summary = &summary;
    EXPECT_EQ(p.Run(c.script), c.events) << c.name;
    EXPECT_EQ(summary.skipped, c.skipped) << c.name;
  }
}

// A number from 0 to 99 after "|" is accepted with blanks or tabs around it and with a "$" before
// it. A bad number only warns, and the command still runs.
TEST(RunLoopTest, ArchiveNumberAfterTheBar) {
  RunCases({
      {"valid", {"trace|07 x", "trace\t|\t0 y", "trace|$63 z"}, {"TRACE x", "TRACE y", "TRACE z"}},
      {"above 99", {"trace|100 x"}, {"WARNING Invalid big number: zdata_100.big", "TRACE x"}},
      {"negative", {"trace|-1 x", "trace|-5 y"},
       {"WARNING Invalid big number: zdata_-1.big", "TRACE x", "WARNING Invalid big number: zdata_-5.big", "TRACE y"}},
      {"not a number", {"trace|ab x"}, {"WARNING Invalid big number: zdata_ab.big", "TRACE x"}},
      {"other commands ignore the number", {"goto|3 end", "trace no", "end"}, {}},
  });
}

// The goto argument is expanded, but label lines are compared trimmed and unexpanded,
// case-sensitively, and the first match wins. A missing label warns and the run goes on with the
// next line.
TEST(RunLoopTest, GotoFindsTheFirstTrimmedLabel) {
  RunCases({
      {"forward past the end", {"goto b", "", "b"}, {}},
      {"skips lines", {"goto b", "trace skipped", "b", "trace reached"}, {"TRACE reached"}},
      {"first of two", {"goto end", "trace 1", "end", "trace 2", "end", "trace 3"}, {"TRACE 2", "TRACE 3"}},
      {"label with blanks", {"goto end", "trace no", "  end  ", "trace yes"}, {"TRACE yes"}},
      {"case-sensitive", {"goto End", "trace a", "end"},
       {"WARNING Label missing: End", "TRACE a",
        "WARNING Unknown command 'end' (the lines of the command-line operation, line 3); did you mean 'endif'?"}},
      {"labels are not expanded",
       {"set $l$, here", "goto $l$", "trace a", "$l$", "trace b", "here", "trace c"},
       {"TRACE c"}},
      {"backwards",
       {"top", "if $n$ == 1", "goto out", "endif", "trace once", "set $n$, 1", "goto top", "out"},
       {"NOTE \"$n$ == 1\" is false", "TRACE once", "NOTE \"1 == 1\" is true"}},
  });
}

// The text after "break" is reported unexpanded, and nothing after it runs.
TEST(RunLoopTest, BreakEndsTheRun) {
  RunCases({
      {"bare", {"break", "trace no"}, {"BREAK break"}},
      {"with a text", {"break done $x$", "trace no"}, {"BREAK done $x$"}},
  });
}

// Lines handed to the run directly come from no file.
const char* const kNoEndifForLine1 =
    "WARNING No endif found for the if at line 1 of the lines of the command-line operation; "
    "the rest of the script is skipped";

// Both operands are evaluated and then compared as text, case-sensitively. A line without exactly
// two operands around the operator is ignored, so its block runs as if it were not there.
TEST(RunLoopTest, IfComparesEvaluatedTexts) {
  RunCases({
      {"true", {"if 1 == 1", "trace in", "endif", "trace out"},
       {"NOTE \"1 == 1\" is true", "TRACE in", "TRACE out"}},
      {"false", {"if a != a", "trace in", "endif", "trace out"}, {"NOTE \"a != a\" is false", "TRACE out"}},
      {"typed operands", {"if integer{0x10} == 16", "trace in", "endif"},
       {"NOTE \"16 == 16\" is true", "TRACE in"}},
      {"case-sensitive", {"if A == a", "endif"}, {"NOTE \"A == a\" is false"}},
      {"not two operands", {"if a == b == c", "if a", "if a ==", "trace t"}, {"TRACE t"}},
      {"empty operand before ==", {"set $e$,", "if $e$ == x", "trace in", "endif"}, {"NOTE \" == x\" is false"}},
      {"no blank before ==", {"set $e$,", "if $e$==x", "trace in", "endif"}, {"TRACE in"}},
      {"no endif", {"if a == b", "trace no", "trace no"}, {"NOTE \"a == b\" is false", kNoEndifForLine1}},
  });
}

// While skipping, lines are matched by substring without trimming, so a comment containing "if"
// opens another level and the endif meant for the outer block is used up.
TEST(RunLoopTest, FalseConditionSkipsNestedBlocksBySubstring) {
  RunCases({
      {"nested pair", {"if a == b", "if c == c", "trace no", "endif", "trace no2", "endif", "trace out"},
       {"NOTE \"a == b\" is false", "TRACE out"}},
      {"a comment opens a level", {"if a == b", ";if x", "endif", "trace still skipped"},
       {"NOTE \"a == b\" is false", kNoEndifForLine1}},
      {"raw lines are not trimmed", {"if a == b", "   endif", "trace out"},
       {"NOTE \"a == b\" is false", "TRACE out"}},
  });
}

// Only the command word must be "else", so "else here" still acts as else.
TEST(RunLoopTest, ElseHasItsUsualMeaning) {
  RunCases({
      {"true branch", {"if a == a", "trace then", "else", "trace else", "endif", "trace out"},
       {"NOTE \"a == a\" is true", "TRACE then", "TRACE out"}},
      {"false branch", {"if a == b", "trace then", "else", "trace else", "endif", "trace out"},
       {"NOTE \"a == b\" is false", "TRACE else", "TRACE out"}},
      {"inner else belongs to the inner if",
       {"if a == b", "if c == c", "trace x", "else", "trace y", "endif", "else", "trace outer else", "endif"},
       {"NOTE \"a == b\" is false", "TRACE outer else"}},
      {"true outer skips an else block holding an if",
       {"if a == a", "else", "if c == c", "trace no", "endif", "trace no2", "endif", "trace out"},
       {"NOTE \"a == a\" is true", "TRACE out"}},
      {"else as command word", {"if a == b", "trace no", "else here", "trace yes", "endif"},
       {"NOTE \"a == b\" is false", "TRACE yes"}},
  });
}

// Included lines are inserted after the include line, with CRLF endings removed, so labels inside
// them can be reached.
TEST(RunLoopTest, IncludeInsertsLinesAfterTheIncludeLine) {
  test::TempDir dir;
  const std::string inc = dir / "inc.txt", jump = dir / "jump.txt";
  WriteFile(inc, std::string("trace i1\r\ntrace i2\r\n"));
  WriteFile(jump, std::string("goto label\ntrace skipped\nlabel\n"));
  // Running the same include line again after a backward jump inserts another copy ahead of the
  // first. The second pass therefore traces i1 and i2 twice.
  RunCases({
      {"once", {"include " + inc, "trace after"}, {"NOTE Including " + inc, "TRACE i1", "TRACE i2", "TRACE after"}},
      {"labels inside can be reached", {"include " + jump, "trace after"}, {"NOTE Including " + jump, "TRACE after"}},
      {"again after a backward jump",
       {"top", "include " + inc, "if $done$ == 1", "goto end", "endif", "set $done$, 1", "goto top", "end"},
       // The lines inserted first are still there after the second insertion.
       {"NOTE Including " + inc, "TRACE i1", "TRACE i2", "NOTE \"$done$ == 1\" is false", "NOTE Including " + inc,
        "TRACE i1", "TRACE i2", "TRACE i1", "TRACE i2", "NOTE \"1 == 1\" is true"}},
      {"missing", {"include " + dir / "none.txt", "trace after"},
       {"WARNING Including failed: " + dir / "none.txt" + " not found", "TRACE after"}},
      {"a folder is not a file", {"include " + dir.Path()},
       {"WARNING Including failed: " + dir.Folder() + " not found"}},
  });
  // A break inside an included file ends the whole run, not just the included lines.
  WriteFile(dir / "stop.txt", std::string("break inner\n"));
  RunCases({{"a break inside ends the whole run", {"include " + dir / "stop.txt", "trace no"},
             {"NOTE Including " + dir / "stop.txt", "BREAK inner"}}});
}

// Every inclusion puts another include line at the front of the inserted lines, so the script
// keeps growing until the limit stops it.
TEST(RunLoopTest, AnIncludeThatWouldGrowTheRunTooFarEndsIt) {
  test::TempDir dir;
  const std::string self = dir / "self.txt";
  // Every run of the first line inserts the file again, 100000 lines a time.
  std::string text = "include " + self + "\n";
  for (int i = 1; i < 100000; ++i) text += "x\n";
  WriteFile(self, text);
  CapturingParser p;
  Lines events = p.Run({"include " + self, "trace never"});
  // The "x" lines give no event, so the eleven events are ten inclusions followed by the fatal
  // one.
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(events.front(), "NOTE Including " + self);
  EXPECT_EQ(events.back(), "FATAL Including " + self + " would make the script longer than 1000000 lines; the run ends here");
}

// With maxVariableLength at 1000, a set may store exactly 1000 bytes. The doubling loop goes "ab",
// 4, 8 and so on up to 1024 bytes, where it ends the run. An argument of 16 copies of $v$ is 16000
// bytes and goes through, while 17 copies make 17000 bytes and stop it.
TEST(RunLoopTest, TextThatGrowsWithoutBoundEndsTheRun) {
  auto repeated = [](const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
  };
  const std::string longest = "set $v$, " + std::string(1000, 'x');
  struct Case {
    const char* what;
    Lines lines;
    std::string fatal;  // the last event; "" when the run goes through
  };
  const std::vector<Case> cases{
      // A value naming its variable twice doubles on every pass of the loop.
      {"a doubling set", {"set $v$, ab", ":again", "set $v$, $v$$v$", "goto :again"},
       "FATAL The value of $v$ would be longer than 1000 bytes; the run ends here"},
      {"a set at the limit", {longest, "trace end"}, ""},
      {"a line expanding past the limit", {longest, "trace " + repeated("$v$", 17), "trace not reached"},
       "FATAL The line's text would be longer than 16000 bytes; the run ends here"},
      {"a line expanding to the limit", {longest, "trace " + repeated("$v$", 16)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturingParser p;
    p.parser.maxVariableLength = 1000;
    const Lines events = p.Run(c.lines);
    // runFailed must be set exactly when a fatal event ends the run.
    EXPECT_EQ(p.parser.runFailed, !c.fatal.empty());
    if (!c.fatal.empty()) {
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.back(), c.fatal);
    }
  }
}

TEST(RunLoopTest, ScriptFiles) {
  test::TempDir dir;
  const std::string script = dir / "s.txt";
  // A lone CR ends a line just as LF does, and parser.lines keeps the lines without their endings.
  WriteFile(script, std::string("trace one\rtrace two\n"));
  CapturingParser p;
  p.parser.RunScriptFile(script);
  EXPECT_EQ(p.events, (Lines{"HEADING Loading " + script, "TRACE one", "TRACE two", "NOTE Script done: " + script}));
  EXPECT_EQ(p.parser.lines, (Lines{"trace one", "trace two"}));

  p.events.clear();
  p.parser.RunScriptFile(dir / "none.txt");
  // A missing "~tmpscript" gives no event, unlike the missing file before it.
  p.parser.RunScriptFile("~tmpscript");
  EXPECT_EQ(p.events, (Lines{"WARNING File not found: " + dir / "none.txt"}));
}

TEST(RunLoopTest, SendsTheSectionAndProgress) {
  struct Display : ProgressDisplay {
    explicit Display(Lines& seen) : seen(seen) {}
    void ShowSection(const std::string& codename) override { seen.push_back("section " + codename); }
    void ShowProgress(int32_t current, int32_t total) override {
      seen.push_back(std::to_string(current) + "/" + std::to_string(total));
    }
    void Close() override {}
    Lines& seen;
  };
  Lines seen;
  CapturingParser p;
  p.eventer.BindDisplay(std::make_unique<Display>(seen));
  p.Run({"trace a", "goto end", "trace b", "end", "trace c"});
  // The section comes first, then the count out of all five lines. The count skips the lines the
  // goto jumped over and ends at 5/5.
  EXPECT_EQ(seen, (Lines{"section parse", "0/5", "1/5", "4/5", "5/5"}));
}

}  // namespace
}  // namespace kovra
