#include <gtest/gtest.h>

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

constexpr const char* kNoFolder = " - no folder in the registry";

// The lines of the game list, between "Supported games:" and the empty line,
// without the mark of a game that has no folder.
std::vector<std::string> GameLines(const std::string& out) {
  std::vector<std::string> lines;
  size_t pos = out.find("Supported games:" KOVRA_LINE_END);
  if (pos == std::string::npos) return lines;
  const size_t lineEnd = std::string(KOVRA_LINE_END).size();
  pos += std::string("Supported games:").size() + lineEnd;
  for (size_t end; (end = out.find(KOVRA_LINE_END, pos)) != std::string::npos && end > pos; pos = end + lineEnd) {
    std::string line = out.substr(pos, end - pos);
    if (line.ends_with(kNoFolder)) line.resize(line.size() - std::string(kNoFolder).size());
    lines.push_back(line);
  }
  return lines;
}

class InfoCommandTest : public ::testing::Test {
 protected:
  std::string Prefix() const { return "WINEPREFIX=" + prefix.Path(); }
  TempDir dir, prefix;
};

TEST_F(InfoCommandTest, ListsBannerGamesAndVariables) {
  auto result = RunKovra(dir.Path(), {"-info"}, {Prefix()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.out.starts_with("Kovra v.5.3.10 [09/21/10] ALPHA" KOVRA_LINE_END)) << result.out;
  std::vector<std::string> games = GameLines(result.out);
  ASSERT_EQ(games.size(), 22u);
  EXPECT_EQ(games.front(), "  FIFA 2005 (fifa2005)");
  EXPECT_EQ(games[19], "* FIFA 10 (fifa10)");
  EXPECT_EQ(games.back(), "  FIFA 11 Demo (fifa11demo)");
  EXPECT_EQ(result.out.find("Dummy"), std::string::npos);
  // A fresh prefix knows no game's folder, and the list says so of each.
  EXPECT_NE(result.out.find("  FIFA 2005 (fifa2005)" + std::string(kNoFolder) + KOVRA_LINE_END), std::string::npos);
#ifdef _WIN32
  // The system's own documents folder: its registry has one.
  const std::string documents = "$mydocumentsfolder$ = ";
  const std::string shellFolderLine = "     (HKEY_CURRENT_USER\\";
#else
  // A fresh Wine prefix names none.
  const std::string documents = "$mydocumentsfolder$ = " KOVRA_LINE_END "$kovra_ver_major$ = 5" KOVRA_LINE_END;
  // A fresh Wine prefix names no game's folder either: one note says so.
  const std::string shellFolderLine = "     (22 games have no folder in the registry; \"kovra -info\" lists them)" KOVRA_LINE_END;
#endif
  // $scriptfolder$ comes first, as the current folder with what it means in a script.
  EXPECT_NE(result.out.find(KOVRA_LINE_END KOVRA_LINE_END "Predefined variables:" KOVRA_LINE_END "$scriptfolder$ = "),
            std::string::npos);
  EXPECT_NE(result.out.find(" (in a script: the folder of the script file the line is in)" KOVRA_LINE_END + documents),
            std::string::npos);
  EXPECT_TRUE(result.out.ends_with("$dir_fifa11demo$ = " KOVRA_LINE_END "$_SHOWPROGRESS$ = 0" KOVRA_LINE_END KOVRA_LINE_END
                                   "Log: " + dir / "kovra0.log" KOVRA_LINE_END));
  // The start-up lines go to the log file only, and no statistics follow them.
  EXPECT_EQ(result.out.find("Initalizing parser"), std::string::npos);
  std::string log = ReadText(dir / "kovra0.log");
  EXPECT_TRUE(log.starts_with("Initalizing parser" KOVRA_LINE_END + shellFolderLine)) << log;
  EXPECT_EQ(log.find("Statisics"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST_F(InfoCommandTest, ConfigurationFilesMoveTheMark) {
  WriteFile(dir / "config.xml", std::string("<c><defaultgame>fifa08</defaultgame></c>"));
  auto result = RunKovra(dir.Path(), {"-info"}, {Prefix()});
  EXPECT_EQ(GameLines(result.out)[12], "* FIFA 08 (fifa08)");
  EXPECT_EQ(GameLines(result.out)[19], "  FIFA 10 (fifa10)");

  WriteFile(dir / "other.xml", std::string("<c><defaultgame>fm09</defaultgame></c>"));
  result = RunKovra(dir.Path(), {"-info", "-CONFIG=other.xml"}, {Prefix()});
  std::vector<std::string> games = GameLines(result.out);
  EXPECT_EQ(std::count_if(games.begin(), games.end(), [](const std::string& g) { return g.starts_with("* "); }), 1);
  EXPECT_EQ(games[17], "* FIFA Manager 09 (fm09)");
  std::string log = ReadText(dir / "kovra0.log");
  size_t local = log.find("     (Loading config.xml)" KOVRA_LINE_END), extra = log.find("     (Loading other.xml)" KOVRA_LINE_END);
  EXPECT_NE(local, std::string::npos);
  EXPECT_NE(extra, std::string::npos);
  EXPECT_LT(local, extra);

  // A default game that no game defines marks none.
  WriteFile(dir / "config.xml", std::string("<c><defaultgame>fifa99</defaultgame></c>"));
  result = RunKovra(dir.Path(), {"-info"}, {Prefix()});
  EXPECT_EQ(result.out.find(KOVRA_LINE_END "* "), std::string::npos);
}

TEST_F(InfoCommandTest, ABrokenConfigurationIsReportedAndTheRestStays) {
  WriteFile(dir / "config.xml", std::string("<c><defaultgame>fifa08</c>"));
  auto result = RunKovra(dir.Path(), {"-info"}, {Prefix()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(GameLines(result.out)[19], "* FIFA 10 (fifa10)");
  EXPECT_NE(ReadText(dir / "kovra0.log").find("     (Loading config.xml)" KOVRA_LINE_END "     WARNING config.xml is not well formed" KOVRA_LINE_END),
            std::string::npos);
}

#ifndef _WIN32
// Linux only: the registry files of a Wine prefix stand in for the registry.
TEST_F(InfoCommandTest, GameFoldersComeFromTheWineRegistry) {
  test::WinePrefixFixture wine;
  auto result = RunKovra(dir.Path(), {"-info"}, {"WINEPREFIX=" + wine.dir.Path()});
  EXPECT_NE(result.out.find(KOVRA_LINE_END "$mydocumentsfolder$ = C:\\users\\me\\Documents" KOVRA_LINE_END), std::string::npos);
  EXPECT_NE(result.out.find(KOVRA_LINE_END "$dir_fifa10$ = C:\\Program Files\\EA Sports\\FIFA 10" KOVRA_LINE_END), std::string::npos);
  EXPECT_NE(ReadText(dir / "kovra0.log")
                .find("     (HKEY_LOCAL_MACHINE\\Software\\EA Sports\\FIFA 10\\Install Dir: "
                      "'C:\\Program Files\\EA Sports\\FIFA 10')" KOVRA_LINE_END),
            std::string::npos);
}
#endif

TEST_F(InfoCommandTest, OnlyTheExactWordSelectsTheListing) {
  auto result = RunKovra(dir.Path(), {"-INFO"}, {Prefix()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.out.find("Supported games:"), std::string::npos);
  EXPECT_EQ(result.err, "Unknown operation or option '-INFO'; did you mean '-info'?" KOVRA_LINE_END);
  // A script of that name is still run when asked for by "--".
  result = RunKovra(dir.Path(), {"--", "-INFO"}, {Prefix()});
  EXPECT_EQ(result.exitCode, 2);  // which does not exist
  std::string log = ReadText(dir / "kovra0.log");
  EXPECT_NE(log.find("     WARNING File not found: " + dir / "-INFO" + KOVRA_LINE_END), std::string::npos) << log;
}

}  // namespace
}  // namespace kovra
