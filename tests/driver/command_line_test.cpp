#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace kovra {
namespace {

TEST(CommandLineTest, ArgumentsAreNumberedFromOneAndMissingOnesAreEmpty) {
  CommandLine cmd({"kovra", "-l", "x.big"});
  EXPECT_EQ(cmd.Count(), 2);
  EXPECT_EQ(cmd.Arg(1), "-l");
  EXPECT_EQ(cmd.Arg(0), "");
  EXPECT_EQ(cmd.Arg(3), "");
  EXPECT_FALSE(CommandLine({"kovra"}).Has(1));
}

TEST(CommandLineTest, ParamValueTakesTheFirstMatchIgnoringCase) {
  CommandLine cmd({"kovra", "-a", "-GameType=fifa09", "-gametype=fifa10", "-config=x.xml"});
  EXPECT_EQ(cmd.ParamValue("gametype"), "fifa09");
  EXPECT_EQ(cmd.ParamValue("config"), "x.xml");
  EXPECT_EQ(cmd.ParamValue("fshhashing"), "");
  EXPECT_EQ(cmd.ParamValue("a"), "");  // "-a" has no "="
}

TEST(CommandLineTest, ParamExistsComparesOnlyTheBeginning) {
  CommandLine cmd({"kovra", "-r", "x.big", "-config=x.xml", "-ShowProgressBar"});
  EXPECT_TRUE(cmd.ParamExists("c"));
  EXPECT_TRUE(cmd.ParamExists("showprogress"));
  EXPECT_FALSE(cmd.ParamExists("decompress"));
  EXPECT_FALSE(CommandLine({"-c"}).ParamExists("c"));  // argument 0 never takes part
}

TEST(CommandLineTest, PreviewIsAnOptionAndNotANumberedArgument) {
  CommandLine operation({"kovra", "-a", "game", "-Preview", "x.fsh"});
  EXPECT_TRUE(operation.Preview());
  EXPECT_EQ(operation.Count(), 3);
  EXPECT_EQ(operation.Arg(3), "x.fsh");
  CommandLine script({"kovra", "s.txt", "-preview"});
  EXPECT_TRUE(script.IsScriptWithOptions());
  EXPECT_EQ(script.Count(), 1);
  EXPECT_FALSE(CommandLine({"kovra", "-l", "x.big", "-previewed"}).Preview());
}

}  // namespace
}  // namespace kovra
