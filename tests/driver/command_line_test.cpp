/*
 * Tests how CommandLine splits words into positional arguments and options, and what
 * CheckCommandLine makes of a whole command line: its form, the problem text with the nearest
 * option suggested, and the usage line.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "driver/command_line_check.h"

namespace kovra {
namespace {

// Count and Arg cover only the positional words after the program name, here -r, x.big and a.txt.
// Options are not numbered, and an index past the end gives an empty string.
TEST(CommandLineTest, OptionsAreWholeWordsAndNotNumbered) {
  CommandLine cmd({"kovra", "-noprogress", "-r", "x.big", "-config=my.xml", "-GameType=fifa09", "-gametype=fifa10",
                   "a.txt", "-c"});
  EXPECT_EQ(cmd.Count(), 3);
  EXPECT_EQ(cmd.Arg(1), "-r");
  EXPECT_EQ(cmd.Arg(3), "a.txt");
  EXPECT_EQ(cmd.Arg(4), "");
  EXPECT_EQ(cmd.ParamValue("gametype"), "fifa09");  // the first, case ignored
  EXPECT_EQ(cmd.ParamValue("config"), "my.xml");
  EXPECT_TRUE(cmd.ParamExists("c"));
  EXPECT_TRUE(cmd.ParamExists("noprogress"));
  // "-config=" no longer counts as "-c".
  EXPECT_FALSE(CommandLine({"kovra", "-r", "x.big", "a.txt", "-config=my.xml"}).ParamExists("c"));
  // The operation's name is an argument even when an option has its spelling.
  CommandLine decompress({"kovra", "-decompress", "f.bin"});
  EXPECT_EQ(decompress.Arg(1), "-decompress");
  EXPECT_FALSE(decompress.ParamExists("decompress"));
}

// After --, words are positional even when they start with a dash. Literal tells them apart, so
// -preview there turns on no preview and -c is no option.
TEST(CommandLineTest, WordsAfterADoubleDashAreNames) {
  CommandLine cmd({"kovra", "-e", "x.big", "--", "-c", "-preview"});
  EXPECT_EQ(cmd.Count(), 4);
  EXPECT_EQ(cmd.Arg(3), "-c");
  EXPECT_FALSE(cmd.Literal(2));
  EXPECT_TRUE(cmd.Literal(3));
  EXPECT_FALSE(cmd.Preview());
  EXPECT_FALSE(cmd.ParamExists("c"));
}

// Each case gives the words after the program name, the expected form, the exact problem text and,
// for a missing or extra argument, the operation's usage line. Misspellings and wrong case draw
// the nearest known option.
TEST(CommandLineTest, TheCheckNamesTheWordAndTheNearestOption) {
  struct Case {
    std::vector<std::string> args;
    RunForm form;
    std::string problem;
    std::string usage;
  };
  const std::vector<Case> cases = {
      {{"-del", "game", "team3.txt", "-preveiw"}, RunForm::Problem,
       "Unknown option '-preveiw'; did you mean '-preview'?", ""},
      {{"-r", "game", "a.txt", "-Config"}, RunForm::Problem, "Unknown option '-Config'; did you mean '-config='?", ""},
      {{"-l", "x.big", "-c"}, RunForm::Problem, "Unknown option '-c'", ""},
      {{"s.txt", "-showprogressbar"}, RunForm::Problem,
       "Unknown option '-showprogressbar'; did you mean '-showprogress'?", ""},
      {{"-repalce", "game", "a"}, RunForm::Problem, "Unknown operation or option '-repalce'; did you mean '-r'?",
       ""},
      {{"-A", "x", "y"}, RunForm::Problem, "Unknown operation or option '-A'; did you mean '-a'?", ""},
      {{"notes.txt", "extra.txt"}, RunForm::Problem,
       "Unexpected argument 'extra.txt' after the script notes.txt (only options may follow it)", ""},
      {{"-r", "game"}, RunForm::Problem, "-r is missing its argument <filename>",
       "kovra -r <CG FS dir or bigfile> [<intname>] <filename> [-c]"},
      {{"-r"}, RunForm::Problem, "-r is missing its argument <CG FS dir or bigfile>",
       "kovra -r <CG FS dir or bigfile> [<intname>] <filename> [-c]"},
      {{"-fix", "game", "more"}, RunForm::Problem, "Unexpected argument 'more' for -fix", "kovra -fix <CG FS dir>"},
      {{"-a:3", "game", "x.fsh", "-C", "-PREVIEW"}, RunForm::Operation, "", ""},
      {{"-noprogress", "s.txt", "-gametype=fifa10"}, RunForm::Script, "", ""},
      {{"--", "-odd.txt"}, RunForm::Script, "", ""},
      {{"-e", "x.big", "--", "-x.bin", "out.bin"}, RunForm::Operation, "", ""},
      {{"-history", "game", "-clear"}, RunForm::Operation, "", ""},
      {{"-noprogress"}, RunForm::NoArguments, "", ""},
      {{"-?"}, RunForm::Help, "", ""},
      {{"-noprogress", "--help"}, RunForm::Help, "", ""},
      {{"--version"}, RunForm::Version, "", ""},
  };
  // The program name goes first, so each case's words start at Arg(1).
  for (const Case& c : cases) {
    std::vector<std::string> argv{"kovra"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const CommandLineCheck check = CheckCommandLine(CommandLine(argv));
    // Every case has at least one word, so args[0] can label a failure.
    EXPECT_EQ(check.form, c.form) << c.args[0];
    EXPECT_EQ(check.problem, c.problem) << c.args[0];
#ifndef _WIN32
    // The form and problem are checked on every platform, the usage line only where _WIN32 is not
    // defined.
    EXPECT_EQ(check.usageLine, c.usage) << c.args[0];
#endif
  }
}

}  // namespace
}  // namespace kovra
