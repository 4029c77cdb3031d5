/*
 * Tests how scnparser builds games, fat rules, variables and progress sections from its built-in
 * configuration document and from documents read afterwards, directly or from a stream. Most tests
 * load the built-in document into a parser whose registry points at an empty directory, then clear
 * the captured events. Later documents merge: a known codename updates that game and its rules,
 * new codenames and rules are appended, constants keep their values, some left-out elements reset
 * fields and a missing sections element keeps them. A document that fails to read reports one
 * warning and keeps what was applied before the failure.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "platform/memory_stream.h"
#include "script/scnparser.h"
#include "script_test_support.h"

namespace kovra {
namespace {

using test::CapturingParser;
using Lines = std::vector<std::string>;

// Exact match on codename; null when no game has it.
const TGame* FindGame(const scnparser& parser, const std::string& codename) {
  for (const TGame& game : parser.games) {
    if (game.codename == codename) return &game;
  }
  return nullptr;
}

// An interpreter holding only the built-in document, its registry pointed
// at an empty prefix so nothing outside the test is read.
class BuiltInConfig : public ::testing::Test {
 protected:
  // Clearing events after loading leaves each test only what its own steps report.
  void SetUp() override {
    test::UseEmptyRegistry(p.parser, prefix.Path());
    p.parser.LoadConfiguration();
    p.events.clear();
  }
  test::TempDir prefix;
  CapturingParser p;
};

// The expected rows follow the order the games are held in, which is the built-in document's
// order; one more game, the placeholder checked after the loop, ends the list.
TEST_F(BuiltInConfig, GamesTitlesRegistryKeysAndRuleCounts) {
  struct Expected {
    const char* codename;
    const char* title;
    const char* key;
    size_t rules;
  } expected[] = {
      {"fifa2005", "FIFA 2005", "SOFTWARE\\EA SPORTS\\FIFA 2005", 7},
      {"uefa2005", "UEFA 2005", "SOFTWARE\\EA SPORTS\\UEFA Champions League 2004 - 2005", 10},
      {"fifa06", "FIFA 06", "SOFTWARE\\EA SPORTS\\FIFA 06", 9},
      {"wc06demo", "FIFA World Cup 06 Demo", "SOFTWARE\\EA SPORTS\\2006 FIFA World Cup Demo", 9},
      {"fifawc06", "FIFA World Cup 06", "SOFTWARE\\EA SPORTS\\2006 FIFA World Cup", 9},
      {"fm06", "FIFA Manager 06", "SOFTWARE\\EA SPORTS\\FIFA Manager 06", 7},
      {"fm07", "FIFA Manager 07", "SOFTWARE\\EA SPORTS\\FIFA Manager 07", 7},
      {"fm08", "FIFA Manager 08", "SOFTWARE\\EA SPORTS\\FIFA Manager 08", 7},
      {"fifa07demo", "FIFA 07 Demo", "SOFTWARE\\EA SPORTS\\FIFA 07 Demo", 11},
      {"fifa07", "FIFA 07", "Software\\EA Sports\\FIFA 07", 11},
      {"uefa07", "UEFA CL 06-07", "Software\\EA Sports\\UEFA Champions League 2006-2007", 16},
      {"fifa08demo", "FIFA 08 Demo", "Software\\EA Sports\\FIFA 08 Demo", 11},
      {"fifa08", "FIFA 08", "Software\\EA Sports\\FIFA 08", 11},
      {"uefa08demo", "UEFA EURO 08 Demo", "Software\\EA Sports\\UEFA EURO 2008 Demo", 15},
      {"fifa09demo", "FIFA 09 Demo", "Software\\EA Sports\\FIFA 09 Demo", 13},
      {"fifa09", "FIFA 09", "Software\\EA Sports\\FIFA 09", 15},
      {"fm09demo", "FIFA Manager 09 Demo", "Software\\EA Sports\\FIFA Manager 09 Demo", 17},
      {"fm09", "FIFA Manager 09", "Software\\EA Sports\\FIFA Manager 09", 17},
      {"fifa10demo", "FIFA 10 Demo", "Software\\EA Sports\\FIFA 10 - Demo", 14},
      {"fifa10", "FIFA 10", "Software\\EA Sports\\FIFA 10", 15},
      {"fm10", "FIFA Manager 10", "Software\\EA Sports\\FIFA Manager 10", 19},
      {"fifa11demo", "FIFA 11 Demo", "Software\\EA Sports\\FIFA 11 Demo", 0},
  };
  const auto& games = p.parser.games;
  // One more than the rows, for the placeholder game at the end.
  ASSERT_EQ(games.size(), std::size(expected) + 1);
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(games[i].codename, e.codename);
    EXPECT_EQ(games[i].title, e.title) << e.codename;
    EXPECT_EQ(games[i].fatexceptions.size(), e.rules) << e.codename;
    EXPECT_EQ(games[i].fatFilename, "fifa.fat") << e.codename;  // fm07's element is misplaced, the default holds
    EXPECT_EQ(games[i].rootdir.empty(), i < 9) << e.codename;   // from fifa07 on
  }
  EXPECT_EQ(games.back().codename, "dummy");
  EXPECT_EQ(games.back().title, "Dummy");
  EXPECT_EQ(games.back().fatFilename, "");
  EXPECT_TRUE(games.back().fatexceptions.empty());

#ifndef _WIN32
  // Every game's folder variable reads "Install Dir" of its own key (Linux
  // only: the registry files of a Wine prefix stand in for the registry).
  std::string reg = "WINE REGISTRY Version 2\n\n";
  for (const Expected& e : expected) {
    std::string key;
    for (const char* c = e.key; *c; ++c) key += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    reg += "[" + key + "] 1\n\"Install Dir\"=\"C:\\\\" + e.codename + "\"\n\n";
  }
  test::TempDir wine;
  test::WriteFile(wine / "system.reg", reg);
  CapturingParser q;
  // Unlike p, q reads the registry files just written instead of an empty prefix.
  q.parser.registry = WineRegistry(wine.Path());
  q.parser.LoadConfiguration();
  for (const Expected& e : expected) {
    // So $dir_x$ must expand to C:\x for every codename x.
    EXPECT_EQ(q.parser.ExpandVariables(std::string("$dir_") + e.codename + "$"), std::string("C:\\") + e.codename);
  }
#endif
}

TEST_F(BuiltInConfig, RulesOfOneGame) {
  const TGame* fifa10 = FindGame(p.parser, "fifa10");
  ASSERT_NE(fifa10, nullptr);
  const auto& rules = fifa10->fatexceptions;
  ASSERT_EQ(rules.size(), 15u);
  EXPECT_EQ(rules[0].match, "m222__*.o");
  EXPECT_EQ(rules[0].size, 97360);
  EXPECT_EQ(rules[1].match, "m228__morph_target.o");
  EXPECT_EQ(rules[1].size, 0);
  EXPECT_EQ(rules[2].size, 564752);
  // Indexes name rules in the document's order, so a reordered document fails here even with the
  // same set of rules.
  for (size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(rules[i].compression, 3) << i;
    EXPECT_FALSE(rules[i].actualsize) << i;
  }
  for (size_t i = 12; i < 15; ++i) {
    EXPECT_EQ(rules[i].size, 0);
    EXPECT_EQ(rules[i].compression, 0);
    EXPECT_TRUE(rules[i].actualsize);
  }
  EXPECT_EQ(rules[14].match, "event*_script.bin");
  EXPECT_EQ(FindGame(p.parser, "wc06demo")->fatexceptions[1].match, "zzzm44__*.o");
}

TEST_F(BuiltInConfig, VariablesDefaultsAndProgressSections) {
  const auto& vars = p.parser.variables;
  // $scriptfolder$ first; fifa11demo's doubled variable is one entry.
  ASSERT_EQ(vars.size(), 1u + 6u + 22u + 1u);
  EXPECT_EQ(vars[0].name, "$scriptfolder$");
  EXPECT_EQ(vars[1].name, "$mydocumentsfolder$");
  Lines constants = {"$kovra_ver_major$=5", "$kovra_ver_minor$=3", "$kovra_ver_build$=10", "$kovra_ver_date$=09/21/10",
                     "$kovra_ver_status$=ALPHA"};
  for (size_t i = 0; i < constants.size(); ++i) {
    EXPECT_EQ(vars[i + 2].name + "=" + vars[i + 2].value, constants[i]);
    EXPECT_TRUE(vars[i + 2].constant);
  }
  EXPECT_EQ(vars[7].name, "$dir_fifa2005$");
  EXPECT_EQ(vars[28].name, "$dir_fifa11demo$");
  EXPECT_EQ(vars[29].name + "=" + vars[29].value, "$_SHOWPROGRESS$=0");
  EXPECT_FALSE(vars[1].constant);

  // gameType starts equal to the default game, which is how CurrentGame finds the title checked
  // next.
  EXPECT_EQ(p.parser.defaultGame, "fifa10");
  EXPECT_EQ(p.parser.gameType, "fifa10");
  EXPECT_EQ(p.parser.defaultScript, "default.txt");
  EXPECT_EQ(p.parser.CurrentGame().title, "FIFA 10");

  EXPECT_EQ(p.eventer.Title, "KOVRA Working...");
  const auto& sections = p.eventer.Sections;
  ASSERT_EQ(sections.size(), 8u);
  EXPECT_EQ(sections[0].codename, "parse");
  EXPECT_EQ(sections[0].text, "Initalizing...");
  EXPECT_EQ(sections[7].codename, "create_fat");
  EXPECT_EQ(sections[7].text, "Rebuilding fifa.fat && .bh files...");
  // The parts are shares of one bar and add up to 100.
  EXPECT_EQ(std::accumulate(sections.begin(), sections.end(), 0,
                            [](int sum, const TPBarSection& s) { return sum + s.part; }),
            100);
}

TEST_F(BuiltInConfig, LoadingReportsToTheLogOnly) {
  std::vector<std::pair<TMessageKind, std::string>> seen;
  // A bare parser and eventer are used so every event kind is seen, console switches included:
  // loading runs between a console-off and a console-on event.
  scnparser parser;
  TEventer eventer;
  eventer.OnEvent = [&](const void*, TMessageKind kind, const std::string& text) { seen.emplace_back(kind, text); };
  parser.eventer = &eventer;
  test::UseEmptyRegistry(parser, prefix.Path());
  parser.LoadConfiguration();
  // At least the two opening events and the closing switch; the note is the second to last.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(mkConsoleOff, std::string()));
  EXPECT_EQ(seen[1], std::make_pair(mkHeading, std::string("Initalizing parser")));
  // No game's folder is in an empty registry: one note says so, instead of
  // a line for every game.
  EXPECT_EQ(seen[seen.size() - 2],
            std::make_pair(mkNote, std::string("22 games have no folder in the registry; \"kovra -info\" lists them")));
  EXPECT_EQ(seen.back(), std::make_pair(mkConsoleOn, std::string()));
}

TEST_F(BuiltInConfig, LaterDocumentsMerge) {
  // A document with only defaultgame moves gameType with it and adds no game: 23 is still the 22
  // rows plus the placeholder.
  p.parser.ReadConfiguration(std::string_view("<x><defaultgame>fifa08</defaultgame></x>"));
  EXPECT_EQ(p.parser.defaultGame, "fifa08");
  EXPECT_EQ(p.parser.gameType, "fifa08");
  EXPECT_EQ(p.parser.games.size(), 23u);

  // The first rule updates the existing rule at index 2 instead of adding one, and the other two
  // are appended as 15 and 16. $10 is read as 16 and ON as compression 1. The constant ignores 9,
  // 0x20 typed integer becomes 32, the nameless variable is dropped and the float one expands to
  // nothing.
  p.parser.ReadConfiguration(std::string_view(R"(<config><games>
      <game><codename>fifa10</codename><title>FIFA Ten</title><filesystem>
        <fatFilename>other.fat</fatFilename>
        <fatexceptions><fatexception><match>M228__*.O</match><size>1</size></fatexception>
          <fatexception><match>new*.o</match><size>$10</size><compression>ON</compression></fatexception>
          <fatexception><match>odd*.o</match><compression>sometimes</compression></fatexception>
        </fatexceptions></filesystem></game>
      <game><codename>mygame</codename><title>My Game</title></game>
    </games>
    <variables><variable><name>$kovra_ver_major$</name><value>9</value></variable>
      <variable type="constant"><name>$mine$</name><value type="integer">0x20</value></variable>
      <variable><name></name><value>skipped</value></variable>
      <variable><name>$odd$</name><value type="float">1.5</value></variable></variables>
    <progressbar><visible>1</visible><sections>
      <section><codename>a</codename><text>A</text><part>60</part></section>
      <section><codename>b</codename><part>40</part></section></sections></progressbar>
  </config>)"));
  // Nothing in a well-formed document is reported.
  EXPECT_EQ(p.events, Lines{});
  const TGame* fifa10 = FindGame(p.parser, "fifa10");
  EXPECT_EQ(fifa10->title, "FIFA Ten");
  EXPECT_EQ(fifa10->rootdir, "");  // overwritten with empty
  EXPECT_EQ(fifa10->fatFilename, "other.fat");
  ASSERT_EQ(fifa10->fatexceptions.size(), 17u);
  const TFatException& changed = fifa10->fatexceptions[2];
  EXPECT_EQ(changed.match, "M228__*.O");
  // The update changes the size only; compression and actualsize keep the old rule's values.
  EXPECT_EQ(changed.size, 1);
  EXPECT_EQ(changed.compression, 3);
  EXPECT_FALSE(changed.actualsize);
  EXPECT_EQ(fifa10->fatexceptions[15].size, 16);
  EXPECT_EQ(fifa10->fatexceptions[15].compression, 1);
  EXPECT_EQ(fifa10->fatexceptions[16].compression, 0);  // an unknown word leaves a new rule at zero
  EXPECT_EQ(p.parser.CurrentGame().fatFilename, "fifa.fat");  // the current game is fifa08

  const TGame* mine = FindGame(p.parser, "mygame");
  ASSERT_NE(mine, nullptr);
  // A game read without a filesystem element has no fatFilename, while one with <filesystem/> gets
  // fifa.fat, as the stream test shows.
  EXPECT_EQ(mine->fatFilename, "");
  EXPECT_TRUE(mine->fatexceptions.empty());
  EXPECT_EQ(p.parser.games.back().codename, "mygame");

  EXPECT_EQ(p.parser.ExpandVariables("$kovra_ver_major$ $mine$ [$odd$]"), "5 32 []");
  EXPECT_EQ(p.parser.ExpandVariables("$_SHOWPROGRESS$"), "1");
  ASSERT_EQ(p.eventer.Sections.size(), 2u);
  EXPECT_EQ(p.eventer.Sections[1].codename, "b");
  EXPECT_EQ(p.eventer.Sections[1].text, "");
  EXPECT_EQ(p.eventer.Title, "");

  // An unknown compression word keeps what a known rule had.
  p.parser.ReadConfiguration(std::string_view(
      "<c><games><game><codename>fifa10</codename><filesystem><fatexceptions><fatexception><match>NEW*.o</match>"
      "<compression>maybe</compression></fatexception></fatexceptions></filesystem></game></games>"
      "<progressbar/></c>"));
  // NEW*.o updates the rule appended as new*.o: its compression stays 1 despite the unknown word,
  // while its size, the game's title and $_SHOWPROGRESS$ reset because the document leaves them
  // out.
  EXPECT_EQ(fifa10->fatexceptions[15].compression, 1);
  EXPECT_EQ(fifa10->fatexceptions[15].size, 0);
  EXPECT_EQ(fifa10->title, "");
  EXPECT_EQ(p.parser.ExpandVariables("$_SHOWPROGRESS$"), "0");
  EXPECT_EQ(p.eventer.Sections.size(), 2u);  // no sections element: kept
}

TEST_F(BuiltInConfig, ABrokenDocumentKeepsWhatWasReadBeforeTheFailure) {
  struct Case {
    const char* name;
    const char* document;
  } cases[] = {
      {"not XML", "<config><defaultgame>fm10</config>"},
      {"empty", ""},
      {"section without part",
       "<c><variables><variable><name>$v$</name><value>1</value></variable></variables>"
       "<progressbar><sections><section><codename>a</codename></section></sections></progressbar>"
       "<defaultgame>fm10</defaultgame></c>"},
      {"part not a number",
       "<c><variables><variable><name>$v$</name><value>1</value></variable></variables>"
       "<progressbar><sections><section><part>x</part></section></sections></progressbar>"
       "<defaultgame>fm10</defaultgame></c>"},
      {"size not a number",
       "<c><variables><variable><name>$v$</name><value>1</value></variable></variables><games><game>"
       "<codename>fifa10</codename><filesystem><fatexceptions><fatexception><match>m43__*.o</match><size>9</size>"
       "</fatexception><fatexception><match>bad</match><size>12 </size></fatexception></fatexceptions>"
       "</filesystem></game></games><defaultgame>fm10</defaultgame></c>"},
      {"variable without value",
       "<c><variables><variable><name>$v$</name><value>1</value></variable><variable><name>$w$</name></variable>"
       "</variables><defaultgame>fm10</defaultgame></c>"},
  };
  // Each case loads the built-in document, then reads a broken one; its defaultgame either comes
  // after the failing part or sits in a document that does not parse, so gameType keeps its
  // built-in value.
  for (const Case& c : cases) {
    CapturingParser q;
    test::UseEmptyRegistry(q.parser, prefix.Path());
    q.parser.LoadConfiguration();
    q.events.clear();
    q.parser.ReadConfiguration(std::string_view(c.document));
    // The same single warning whatever element the failure is in.
    EXPECT_EQ(q.events, Lines{"WARNING config.xml is not well formed"}) << c.name;
    EXPECT_EQ(q.parser.gameType, "fifa10") << c.name;
    EXPECT_EQ(q.eventer.Sections.size(), 8u) << c.name;
    const TGame* fifa10 = FindGame(q.parser, "fifa10");
    EXPECT_EQ(fifa10->fatexceptions.size(), 15u) << c.name;  // no half-read rule
    // In the four documents that parse as XML, the variable before the failing element was
    // applied; the two others apply nothing.
    if (std::string(c.name) != "not XML" && std::string(c.name) != "empty") {
      EXPECT_EQ(q.parser.ExpandVariables("$v$"), "1") << c.name;
    }
  }
  // Without the built-in document, the broken one creates the game and keeps the rule read before
  // the size with a trailing space.
  CapturingParser q;
  q.parser.ReadConfiguration(std::string_view(cases[4].document));
  EXPECT_EQ(FindGame(q.parser, "fifa10")->fatexceptions.size(), 1u);  // the rule before the bad one stays
}

TEST(ConfigTest, ReadsFromAStreamAndCurrentGameOfNoGameIsEmpty) {
  scnparser parser;
  MemoryStream stream;
  std::string doc = "<c><games><game><codename>g</codename><title>G</title><filesystem/></game></games>"
                    "<defaultgame>g</defaultgame><defaultscript>run.txt</defaultscript></c>";
  stream.Write(doc.data(), doc.size());
  // Rewinds after writing so reading starts at the document's first byte.
  stream.Seek(0);
  parser.ReadConfiguration(stream);
  EXPECT_EQ(parser.CurrentGame().fatFilename, "fifa.fat");
  EXPECT_EQ(parser.defaultScript, "run.txt");
  parser.gameType = "none";
  TGame none = parser.CurrentGame();
  EXPECT_TRUE(none.title.empty() && none.codename.empty() && none.fatFilename.empty());
}

}  // namespace
}  // namespace kovra
