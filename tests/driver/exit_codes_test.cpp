// How a run ends, seen as a user sees it: the exit code, the console, the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../archive/big_test_support.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using test::Take;
using test::MakeGameFolder;

// dir is the working folder that receives the log; prefix is a separate temporary folder passed
// through the environment.
class ExitCodesTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args) {
    return RunKovra(dir.Path(), args, {"WINEPREFIX=" + prefix.Path()});
  }
  std::string Log() const { return ReadText(dir / "kovra0.log"); }
  // The statistics block with its counts, as the end of a normal run writes it.
  static std::string Counts(int warnings, int fatals) {
    // For example, Counts(1, 0) gives a line end, "Statisics ", a line end, "WARNINGS: 1", a line
    // end, "FATAL ERRORS: 0" and a final line end, matching the block byte for byte.
    return KOVRA_LINE_END "Statisics " KOVRA_LINE_END "WARNINGS: " + std::to_string(warnings) + KOVRA_LINE_END "FATAL ERRORS: " + std::to_string(fatals) +
           KOVRA_LINE_END;
  }
  TempDir dir, prefix;
};

TEST_F(ExitCodesTest, AFatalErrorEndsWithOneAfterTheStatistics) {
  WriteFile(dir / "plain.dat", std::string("no codec knows this"));
  WriteFile(dir / "huge.raw", std::vector<uint8_t>(1 << 24, 1));  // too large for RefPack
  // A script that includes itself once grows past the line cap at once.
  std::string self = "include self.txt\n";
  // With 600,000 ";" lines plus the include line the file has 600,001 lines; one inclusion of
  // itself makes 1,200,002, past the 1,000,000-line cap in the expected message.
  for (int i = 0; i < 600'000; ++i) self += ";\n";
  WriteFile(dir / "self.txt", self);
  struct Case {
    std::vector<std::string> args;
    std::string fatal;
  };
  // Each case is one run that must end fatally: exit code 1, the FATAL line on the console and in
  // the log, and statistics of zero warnings and one fatal error.
  const std::vector<Case> cases = {
      {{"-makeover", dir / "none.big"}, "File not found: " + dir / "none.big"},
      {{"-decompress", "plain.dat"}, "Unknown codec: plain.dat"},
      {{"-compress", "huge.raw"}, "Error compressing huge.raw"},
      {{"self.txt"}, "Including " + dir / "self.txt" + " would make the script longer than 1000000 lines"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0] << "\n" << r.out;
    // Message lines carry five spaces before their level word, on the console as in the log.
    EXPECT_THAT(r.out, HasSubstr("     FATAL " + c.fatal)) << c.args[0];
    EXPECT_THAT(Log(), HasSubstr("     FATAL " + c.fatal)) << c.args[0];
    EXPECT_THAT(Log(), HasSubstr(Counts(0, 1))) << c.args[0];
  }
}

TEST_F(ExitCodesTest, AMissingScriptFileIsSkippedWorkAndEndsWithTwo) {
  ProgramResult r = Run({"missing.txt"});
  EXPECT_EQ(r.exitCode, 2);
  // A missing script is a warning, not a fatal error: the log holds the warning, then the summary
  // of skipped work, then counts of one warning and no fatal errors, and the exit code is 2.
  EXPECT_THAT(Log(), HasSubstr("     WARNING File not found: " + dir / "missing.txt" +
                               KOVRA_LINE_END "Done: nothing; 1 skipped (see the warnings above)" KOVRA_LINE_END + Counts(1, 0)));

  WriteFile(dir / "there.txt", std::string("trace here\n"));
  // An existing script holding only a trace command ends with 0, so the 2 above comes from the
  // missing file alone.
  EXPECT_EQ(Run({"there.txt"}).exitCode, 0);
}

// The command lines of a new user's trial: a mistake is said before any
// file is touched (no log either), with exit code 1.
TEST_F(ExitCodesTest, ACommandLineMistakeEndsWithOneBeforeAnythingIsTouched) {
  std::filesystem::create_directories(dir / "game");
  MakeGameFolder(dir / "game", {{1, {{"team3.txt", Bytes(30, 3)}}}});
  WriteFile(dir / "s.txt", std::string("trace ran\n"));
  const std::string usage = "Usage: " + std::string(kProgramName);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The cases cover misspelled options that get a suggestion, a missing argument that prints the
  // usage line, an upper-case operation, an extra argument after a script, and -c, which the usage
  // line shows only after -r.
  const std::vector<Case> cases = {
      {{"-del", "game", "team3.txt", "-preveiw"}, "Unknown option '-preveiw'; did you mean '-preview'?" KOVRA_LINE_END},
      {{"-r", "game", "team3.txt", "-config=my.xml", "-compres"},
       "Unknown option '-compres'; did you mean '-c'?" KOVRA_LINE_END},
      {{"-r", "game"}, "-r is missing its argument <filename>" KOVRA_LINE_END + usage +
                           " -r <CG FS dir or bigfile> [<intname>] <filename> [-c]" KOVRA_LINE_END},
      {{"-A", "x", "y"}, "Unknown operation or option '-A'; did you mean '-a'?" KOVRA_LINE_END},
      {{"s.txt", "extra.txt"},
       "Unexpected argument 'extra.txt' after the script s.txt (only options may follow it)" KOVRA_LINE_END},
      {{"s.txt", "-c"}, "Unknown option '-c'" KOVRA_LINE_END},
  };
  // The game folder is snapshotted once and compared after every case, showing that none of them
  // touched it.
  const auto game = Take(dir / "game");
  for (const Case& c : cases) {
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(Take(dir / "game"), game) << c.args[0];
    EXPECT_FALSE(std::filesystem::exists(dir / "kovra0.log")) << c.args[0];
  }
  // Program-wide options also stand before the script.
  ProgramResult r = Run({"-noprogress", "s.txt", "-GAMETYPE=fifa09"});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("     TRACE ran" KOVRA_LINE_END));
  EXPECT_THAT(r.out, EndsWith("Log: " + dir / "kovra0.log" KOVRA_LINE_END));
}

TEST_F(ExitCodesTest, AScriptFollowedByOptionsRunsWithThem) {
  WriteFile(dir / "run.txt", std::string("trace ran with $who$\n"));
  WriteFile(dir / "extra.xml",
            std::string("<c><variables><variable><name>$who$</name><value>extra</value></variable></variables></c>"));
  // extra.xml defines the variable $who$ with the value extra; the trace line in the log shows it
  // substituted.
  ProgramResult r = Run({"run.txt", "-gametype=fifa09", "-config=extra.xml", "-fshhashing=off"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_THAT(Log(), HasSubstr("Loading " + dir / "run.txt" + KOVRA_LINE_END "     TRACE ran with extra" KOVRA_LINE_END));
  EXPECT_THAT(Log(), HasSubstr(Counts(0, 0)));

}

TEST_F(ExitCodesTest, ACodecOperationWhoseNameMatchesNoFileWarnsAndEndsWithTwo) {
  for (const char* operation : {"-compress", "-decompress"}) {
    // A pattern that matches nothing is reported as File not found, naming the pattern itself, and
    // counts as one warning with exit code 2.
    ProgramResult r = Run({operation, "nothing*.bin"});
    EXPECT_EQ(r.exitCode, 2) << operation;
    EXPECT_THAT(r.out, HasSubstr("     WARNING File not found: " + dir / "nothing*.bin" + KOVRA_LINE_END)) << operation;
    EXPECT_THAT(Log(), HasSubstr(Counts(1, 0))) << operation;
  }
}

TEST_F(ExitCodesTest, AnErrorThatEndsTheRunIsAlsoInTheLog) {
  WriteFile(dir / "bad.big", std::string("not an archive at all"));
  ProgramResult r = Run({"-makebh", dir / "bad.big"});
  EXPECT_EQ(r.exitCode, 1);
  const std::string message = dir / "bad.big is not a regular .big file";
  // The message goes to standard error once, with an "Error: " prefix and a plain \n, and is the
  // last FATAL line of the log.
  EXPECT_EQ(r.err, "Error: " + message + "\n");
  EXPECT_THAT(Log(), EndsWith("     FATAL " + message + KOVRA_LINE_END));
  EXPECT_THAT(r.out, Not(HasSubstr(message)));  // said once, on standard error
}

TEST_F(ExitCodesTest, TextFromFilesReachesTheConsoleEscaped) {
  const std::string hostile = "evil\x1b]0;owned\x07\x1b[2J\r\nFAKE LINE \xc2\x9b" "6n";
  MakeArchive(dir / "a.big", {{hostile, Bytes(3, 1)}, {"caf\xc3\xa9.txt", Bytes(3, 2)}});
  ProgramResult r = Run({"-l", dir / "a.big"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  // Each byte outside printable text, including the \r\n pair and the two bytes 0xC2 0x9B, reaches
  // the console as a four-character \xNN escape, so no raw escape byte is left.
  EXPECT_THAT(r.out, HasSubstr("evil\\x1b]0;owned\\x07\\x1b[2J\\x0d\\x0aFAKE LINE \\xc2\\x9b6n; 3" KOVRA_LINE_END));
  EXPECT_THAT(r.out, HasSubstr("caf\xc3\xa9.txt; 3" KOVRA_LINE_END));  // letters stay letters
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b")));
  EXPECT_THAT(Log(), HasSubstr(hostile + "; 3" KOVRA_LINE_END));  // the log keeps the bytes

  WriteFile(dir / "s.txt", std::string("trace now \x1b[31mred\n"));
  r = Run({"s.txt"});
  // Text coming from a script's trace command is escaped the same way.
  EXPECT_THAT(r.out, HasSubstr("     TRACE now \\x1b[31mred" KOVRA_LINE_END));
}

}  // namespace
}  // namespace kovra::test
