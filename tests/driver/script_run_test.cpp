/*
 * Runs the built kovra program on small scripts written into a temporary folder, then checks its
 * exit code, its console output and the log file kovra0.log it writes there. The fixture gives
 * each test that folder as the current one, plus a separate Wine prefix passed through WINEPREFIX,
 * so drive-letter paths in a script stay inside the test. The tests cover labels, goto, if/else,
 * include, break, the $ERROR$ variable, the default script, include search order, the
 * executed-line cap and a false block left open. The last test calls Program directly to see how
 * its path arguments are expanded and normalised.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/program.h"
#include "script/scnparser.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "../script/script_test_support.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::ReadText;
using test::RunKovra;
using test::TempDir;
using test::WriteFile;

class ScriptRunTest : public ::testing::Test {
 protected:
  // Only kovra0.log is read. WithoutArgumentsTheDefaultScriptRuns expects the first run's trace to
  // be gone after the second run, so a run rewrites that file rather than adding to it.
  std::string Log() const { return ReadText(dir / "kovra0.log"); }
  TempDir dir, prefix;
  std::vector<std::string> env = {"WINEPREFIX=" + prefix.Path()};
};

TEST_F(ScriptRunTest, RunsTheControlFlowOfAScript) {
  WriteFile(dir / "part.txt", std::string("trace included $n$\r\n"));
  // $n$ starts at 1, the else branch sets it to 2, and goto again repeats the include, so the if
  // is evaluated twice: false, then true. The trace after break must never run.
  WriteFile(dir / "run.txt", std::string("; counts to two\r\n"
                                         "set $n$, integer{1}" KOVRA_LINE_END
                                         "again" KOVRA_LINE_END
                                         "include part.txt" KOVRA_LINE_END
                                         "if $n$ == 2" KOVRA_LINE_END
                                         "  goto done" KOVRA_LINE_END
                                         "else" KOVRA_LINE_END
                                         "  set $n$, 2" KOVRA_LINE_END
                                         "endif" KOVRA_LINE_END
                                         "goto again" KOVRA_LINE_END
                                         "done" KOVRA_LINE_END
                                         "trace v$kovra_ver_major$ $dir_fifa10$." KOVRA_LINE_END
                                         "break finished" KOVRA_LINE_END
                                         "trace never" KOVRA_LINE_END));
  // The run takes dir as its current folder, so run.txt and part.txt are found there.
  auto result = RunKovra(dir.Path(), {"run.txt"}, env);
  EXPECT_EQ(result.exitCode, 0);
  const std::string expected = "Loading " + dir / "run.txt" + KOVRA_LINE_END +
                               "     (Including " + dir / "part.txt" + ")" KOVRA_LINE_END
                               "     TRACE included 1" KOVRA_LINE_END
                               "     (\"1 == 2\" is false)" KOVRA_LINE_END
                               "     (Including " + dir / "part.txt" + ")" KOVRA_LINE_END
                               // The lines inserted the first time run again after the new ones.
                               "     TRACE included 2" KOVRA_LINE_END
                               "     TRACE included 2" KOVRA_LINE_END
                               "     (\"2 == 2\" is true)" KOVRA_LINE_END
                               "     TRACE v5 ." KOVRA_LINE_END
                               "     BREAK finished" KOVRA_LINE_END
                               "     (Script done: " + dir / "run.txt" + ")" KOVRA_LINE_END
                               KOVRA_LINE_END "Statisics " KOVRA_LINE_END "WARNINGS: 0" KOVRA_LINE_END "FATAL ERRORS: 0" KOVRA_LINE_END;
  std::string log = Log();
  // The block is searched for rather than compared whole, since the log also holds start-up lines
  // that do not reach the console.
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // The run's lines reach the console too; the start-up lines do not.
  EXPECT_NE(result.out.find("     TRACE v5 ." KOVRA_LINE_END), std::string::npos);
  EXPECT_EQ(result.out.find("Initalizing parser"), std::string::npos);
}

TEST_F(ScriptRunTest, ErrorSetToOneEndsWithExitCodeOneAndNoStatistics) {
  // Setting $ERROR$ to 1 does not stop the script, as the trace after it still runs; it only turns
  // the exit code to 1 and leaves out the statistics block.
  WriteFile(dir / "fail.txt", std::string("set $ERROR$, 1\ntrace after\n"));
  auto result = RunKovra(dir.Path(), {"fail.txt"}, env);
  EXPECT_EQ(result.exitCode, 1);
  std::string log = Log();
  EXPECT_NE(log.find("     TRACE after" KOVRA_LINE_END), std::string::npos);
  EXPECT_EQ(log.find("Statisics"), std::string::npos);

  WriteFile(dir / "fine.txt", std::string("set $ERROR$, 0\n"));
  result = RunKovra(dir.Path(), {"fine.txt"}, env);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(Log().find("Statisics"), std::string::npos);
}

TEST_F(ScriptRunTest, WithoutArgumentsTheDefaultScriptRuns) {
  WriteFile(dir / "default.txt", std::string("trace default ran\n"));
  // With no argument, default.txt in the current folder is loaded and no request for a script file
  // is printed.
  auto result = RunKovra(dir.Path(), {}, env);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(Log().find("Loading " + dir / "default.txt" + KOVRA_LINE_END "     TRACE default ran" KOVRA_LINE_END), std::string::npos);
  EXPECT_EQ(result.out.find("Please specify a script file"), std::string::npos);

  // A defaultscript entry in config.xml takes precedence over default.txt.
  WriteFile(dir / "config.xml", std::string("<c><defaultscript>start.txt</defaultscript></c>"));
  WriteFile(dir / "start.txt", std::string("trace start ran\n"));
  result = RunKovra(dir.Path(), {}, env);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(Log().find("     TRACE start ran" KOVRA_LINE_END), std::string::npos);
  EXPECT_EQ(Log().find("default ran"), std::string::npos);
}

TEST_F(ScriptRunTest, AnOperationAloneIsAnOperationMissingItsArgument) {
  // An operation without its directory is refused on stderr before any log file is made.
  auto result = RunKovra(dir.Path(), {"-fix"}, env);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "-fix is missing its argument <CG FS dir>" KOVRA_LINE_END "Usage: " + std::string(kProgramName) +
                            " -fix <CG FS dir>" KOVRA_LINE_END);
  EXPECT_FALSE(std::filesystem::exists(dir / "kovra0.log"));
}

TEST_F(ScriptRunTest, IncludesAreFoundBesideTheScriptThatIncludesThem) {
  std::filesystem::create_directories(dir / "mod/lib");
  // main.txt includes part.txt, lib\inner.txt and shared.txt. inner.txt then includes more.txt,
  // which must be taken from lib beside it, not from mod beside main.txt.
  WriteFile(dir / "mod/main.txt", std::string("include part.txt\ninclude lib\\inner.txt\ninclude shared.txt\n"));
  WriteFile(dir / "mod/part.txt", std::string("trace part\n"));
  WriteFile(dir / "mod/lib/inner.txt", std::string("trace inner\ninclude more.txt\n"));
  WriteFile(dir / "mod/lib/more.txt", std::string("trace more beside inner\n"));
  WriteFile(dir / "mod/more.txt", std::string("trace more beside main\n"));
  // The current folder is still searched first.
  WriteFile(dir / "mod/shared.txt", std::string("trace shared beside main\n"));
  WriteFile(dir / "shared.txt", std::string("trace shared in the current folder\n"));

  auto result = RunKovra(dir.Path(), {"mod/main.txt"}, env);
  EXPECT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(Log().find("     (Including " + dir / "mod/part.txt" + ")" KOVRA_LINE_END
                       "     TRACE part" KOVRA_LINE_END
                       "     (Including " + dir / "mod/lib/inner.txt" + ")" KOVRA_LINE_END
                       "     TRACE inner" KOVRA_LINE_END
                       "     (Including " + dir / "mod/lib/more.txt" + ")" KOVRA_LINE_END
                       "     TRACE more beside inner" KOVRA_LINE_END
                       "     (Including " + dir / "shared.txt" + ")" KOVRA_LINE_END
                       "     TRACE shared in the current folder" KOVRA_LINE_END),
            std::string::npos)
      << Log();

  // A name found in neither place is reported as it was looked up first.
  WriteFile(dir / "mod/lost.txt", std::string("include nowhere.txt\n"));
  result = RunKovra(dir.Path(), {"mod/lost.txt"}, env);
  // The nowhere.txt path that is reported lies in the current folder, the first place searched.
  EXPECT_NE(Log().find("     WARNING Including failed: " + dir / "nowhere.txt" + " not found (lost.txt, line 1)" KOVRA_LINE_END), std::string::npos)
      << Log();
}

#ifndef _WIN32
// Linux only: drive letters lead through the Wine prefix.
TEST_F(ScriptRunTest, GameFoldersAreReachedThroughTheWineDrive) {
  // The fixture provides a Wine prefix holding the game folder. The script names Scripts\INC.TXT,
  // yet the log shows scripts/inc.txt, so the lookup ignores letter case.
  test::WinePrefixFixture wine;
  std::filesystem::create_directories(wine.GameFolder() + "/scripts");
  WriteFile(wine.GameFolder() + "/scripts/inc.txt", std::string("trace inside the game\n"));
  WriteFile(dir / "game.txt", std::string("if exists{$dir_fifa10$} == true\n"
                                          "include $dir_fifa10$\\Scripts\\INC.TXT\n"
                                          "endif\n"));
  auto result = RunKovra(dir.Path(), {"game.txt"}, {"WINEPREFIX=" + wine.dir.Path()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(Log().find("     (Including " + wine.GameFolderThroughDrive() + "/scripts/inc.txt)" KOVRA_LINE_END
                       "     TRACE inside the game" KOVRA_LINE_END),
            std::string::npos)
      << Log();
}
#endif

// Counts the matches of part in text. Each search restarts one character past the last hit, so
// overlapping matches count too.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Jumps that never end are stopped after a number of executed lines (here
// lowered for the test), naming the file and line the run was at, also when
// that is a line of an included file.
TEST_F(ScriptRunTest, ARunThatNeverEndsIsStoppedAfterTheLineCap) {
  WriteFile(dir / "self.txt", std::string("; loops\r\ntop\r\ngoto top\r\ntrace never\r\n"));
  WriteFile(dir / "part.txt", std::string("trace start\r\nagain\r\ntrace looping\r\ngoto again\r\n"));
  WriteFile(dir / "outer.txt", std::string("include part.txt\r\ntrace never\r\n"));
  struct Case {
    const char* script;
    std::string stoppedAt;
    size_t traces;  // "TRACE looping" lines the run wrote before it was stopped
  } cases[] = {
      {"self.txt", "line 3 of " + dir / "self.txt" + ": goto top", 0},
      {"outer.txt", "line 4 of " + dir / "part.txt" + ": goto again", 499},
  };
  std::vector<std::string> capped = env;
  capped.push_back("KOVRA_SCRIPT_LINE_LIMIT=1000");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = RunKovra(dir.Path(), {c.script}, capped);
    EXPECT_EQ(result.exitCode, 1);
    // Each case rewrites kovra0.log, so the counts below are for that case's run alone.
    const std::string log = Log();
    EXPECT_NE(log.find("     FATAL The script has run 1000 lines without ending, now at " + c.stoppedAt +
                       "; the run ends here" KOVRA_LINE_END),
              std::string::npos)
        << log;
    EXPECT_EQ(Occurrences(log, "TRACE looping"), c.traces);
    EXPECT_EQ(log.find("TRACE never"), std::string::npos);
  }

  // The cap is only lowered by a positive number.
  WriteFile(dir / "short.txt", std::string("trace ran\r\n"));
  // KOVRA_SCRIPT_LINE_LIMIT=0 is ignored with a warning, and the run goes on under the usual cap.
  auto result = RunKovra(dir.Path(), {"short.txt"}, {"WINEPREFIX=" + prefix.Path(), "KOVRA_SCRIPT_LINE_LIMIT=0"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(Log().find("WARNING Ignoring KOVRA_SCRIPT_LINE_LIMIT=0: not a positive number"), std::string::npos);
  EXPECT_NE(Log().find("TRACE ran"), std::string::npos);
}

// A false block whose endif is never found skips the rest of the run; the
// warning names the if where the skip began, in the file it was written in.
TEST_F(ScriptRunTest, AFalseBlockWithoutEndifWarnsWithTheLineOfItsIf) {
  WriteFile(dir / "two.txt", std::string("trace in two\r\n; no if here\r\n"));
  WriteFile(dir / "open.txt", std::string("trace in open\r\nif x == y\r\ntrace skipped\r\n"));
  WriteFile(dir / "comment.txt", std::string("include two.txt\r\n"
                                             "trace before" KOVRA_LINE_END
                                             "if a == b" KOVRA_LINE_END
                                             "; tell me if this is wanted" KOVRA_LINE_END
                                             "trace skipped" KOVRA_LINE_END
                                             "endif" KOVRA_LINE_END
                                             "trace never" KOVRA_LINE_END));
  // open.txt leaves its if unclosed, and the skip runs on past the end of that file into
  // included.txt, so its trace never is skipped as well.
  WriteFile(dir / "included.txt", std::string("include open.txt\r\ntrace never\r\n"));
  struct Case {
    const char* script;
    std::string ifAt;
  } cases[] = {
      {"comment.txt", "line 3 of " + dir / "comment.txt"},
      {"included.txt", "line 2 of " + dir / "open.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto result = RunKovra(dir.Path(), {c.script}, env);
    // The open block only warns: the exit code is 0 and exactly one warning is counted.
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("     WARNING No endif found for the if at " + c.ifAt +
                       "; the rest of the script is skipped" KOVRA_LINE_END),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("TRACE skipped"), std::string::npos);
    EXPECT_EQ(log.find("TRACE never"), std::string::npos);
    EXPECT_NE(log.find("WARNINGS: 1" KOVRA_LINE_END), std::string::npos);
  }
}

TEST(ProgramPathTest, ArgumentsAreExpandedAndNormalised) {
  TempDir dir;
  // Arguments are indexed from the program name: 2 is a path with a variable and backslashes, 3 is
  // the variable alone, and 4 is empty.
  Program program({"kovra", "-x", "$d$\\Sub\\file.big", "$d$", ""});
  // Without a parser nothing is expanded, so $d$ is taken as a name relative to the current
  // folder.
  EXPECT_EQ(program.Path(3), (std::filesystem::current_path() / "$d$").string());  // no interpreter yet
  program.Parser = std::make_unique<scnparser>();
  program.Parser->SetVariable("$d$", dir.Path(), false);
  EXPECT_EQ(program.Path(2), dir / "Sub/file.big");
  // DirPath gives the same path with a trailing slash.
  EXPECT_EQ(program.DirPath(2), dir / "Sub/file.big/");
  EXPECT_EQ(program.Path(3), dir.Folder());  // an existing folder
  EXPECT_EQ(program.Path(4), "");
  // An index past the last argument gives an empty string, as does the empty argument at 4.
  EXPECT_EQ(program.DirPath(9), "");
}

}  // namespace
}  // namespace kovra
