/*
 * Checks the interpreter's variables, through CapturingParser or a bare scnparser. It covers how
 * set stores and evaluates its value, how constants resist reassignment, and how ExpandVariables
 * substitutes names. On Linux it also checks how registry forms read a Wine prefix. Values are
 * read back by expanding the bare name.
 */
#include <gtest/gtest.h>

#include "platform/path_helpers.h"
#include "script/scnparser.h"
#include "script_test_support.h"

namespace kovra {
namespace {

using test::CapturingParser;
using Lines = std::vector<std::string>;

// Expanding a defined name gives its value; a name that is not defined comes back unchanged, as
// "$B$" does below.
std::string Value(const scnparser& parser, const std::string& name) { return parser.ExpandVariables(name); }

// $k$ was set with the constant flag, so "set $k$, 9" leaves it at 5 and reports nothing. Setting
// an existing variable entry again changes its value but not its flag.
TEST(VariablesTest, AssignmentKeepsConstantsAndTheirFlag) {
  CapturingParser p;
  p.parser.SetVariable("$k$", "5", true);
  EXPECT_EQ(p.Run({"set $a$, 1", "set $a$, 2", "set $k$, 9"}), Lines{});
  EXPECT_EQ(Value(p.parser, "$a$"), "2");
  EXPECT_EQ(Value(p.parser, "$k$"), "5");
  p.parser.SetVariable("$a$", "3", true);  // an existing entry stays variable
  p.parser.SetVariable("$a$", "4", false);
  EXPECT_EQ(Value(p.parser, "$a$"), "4");
  // $scriptfolder$ is predefined, first.
  ASSERT_EQ(p.parser.variables.size(), 3u);
  // Index 2 is $a$, after $scriptfolder$ and $k$. Its flag stayed false even though SetVariable
  // once passed true.
  EXPECT_FALSE(p.parser.variables[2].constant);
}

// Each row runs on a fresh parser. Only the first field after the name is taken, so "a, b" gives
// "a". Quotes are kept, and plain text is trimmed. The integer keyword matches in any case.
// "strings" gives an empty value and "existsx" gives false, unlike the plain "padded". exists{}
// with no path gives false.
TEST(VariablesTest, SetEvaluatesItsValue) {
  test::TempDir dir;
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {"set $x$, integer{ 12 }", "12"},
      {"set $x$, integer{0x1F}", "31"},
      {"set $x$, INTEGER{-$10}", "-16"},
      {"set $x$, string{ a b }", "a b"},
      {"set $x$, strings", ""},
      {"set $x$, a, b", "a"},
      {"set $x$,", ""},
      {"set $x$, 'a,b'", "'a,b'"},
      {"set $x$,   padded   ", "padded"},
      {"set $x$, exists{" + dir.Path() + "}", "true"},
      {"set $x$, exists{" + dir.Path() + "/none}", "false"},
      {"set $x$, exists{}", "false"},
      {"set $x$, existsx", "false"},
  };
  for (const auto& c : cases) {
    CapturingParser p;
    EXPECT_EQ(p.Run({c.line}), Lines{}) << c.line;
    EXPECT_EQ(Value(p.parser, "$x$"), c.expected) << c.line;
  }
}

// Both rows warn with the text they could not read and store "0". 2147483648 is one past
// INT32_MAX, so it fails like "abc".
TEST(VariablesTest, ABadIntegerWarnsAndGivesZero) {
  CapturingParser p;
  EXPECT_EQ(p.Run({"set $x$, integer{abc}", "set $y$, integer{2147483648}"}),
            (Lines{"WARNING abc is not a valid integer", "WARNING 2147483648 is not a valid integer"}));
  EXPECT_EQ(Value(p.parser, "$x$"), "0");
  EXPECT_EQ(Value(p.parser, "$y$"), "0");
}

// The first line stores "$m$", because $m$ is undefined. The second line expands [$n$] using that
// value, which gives "[$m$]", and $m$ still stays as it is. Only the value is expanded, never the
// name.
TEST(VariablesTest, SetExpandsTheValueButNeverTheName) {
  CapturingParser p;
  p.Run({"set $n$, $m$", "set $n$, [$n$]", "set $p$, $dir$\\data", "set $dir$, C:\\game", "set $q$, $dir$\\data"});
  EXPECT_EQ(Value(p.parser, "$n$"), "[$m$]");
  EXPECT_EQ(p.parser.variables[2].value, "$dir$\\data");  // $dir$ was not defined yet
  EXPECT_EQ(Value(p.parser, "$q$"), "C:\\game\\data");
  // $e$ holds an empty value, so it expands to nothing and $r$ becomes "\data".
  p.Run({"set $e$, ", "set $r$, $e$\\data"});
  EXPECT_EQ(Value(p.parser, "$r$"), "\\data");
  // Without a name nothing is made.
  p.Run({"set , 1"});
  EXPECT_EQ(Value(p.parser, "1"), "");  // the field "1" became the name
  // "set ," names no variable, so the count of variables must not grow.
  size_t count = p.parser.variables.size();
  p.Run({"set ,"});
  EXPECT_EQ(p.parser.variables.size(), count);
}

// ExpandVariables goes once through the variables in the order they were defined. A name inserted
// by an earlier variable is replaced by a later one: forward gives "x". A name inserted by a later
// variable is not: backward leaves "$b$".
TEST(VariablesTest, ExpansionIsOnePassInDefinitionOrder) {
  scnparser forward;
  forward.SetVariable("$a$", "$b$", false);
  forward.SetVariable("$b$", "x", false);
  EXPECT_EQ(forward.ExpandVariables("$a$"), "x");

  scnparser backward;
  backward.SetVariable("$b$", "x", false);
  backward.SetVariable("$a$", "$b$", false);
  EXPECT_EQ(backward.ExpandVariables("$a$"), "$b$");
  // Every occurrence of a name is replaced, and the undefined $c$ stays as written.
  EXPECT_EQ(backward.ExpandVariables("$b$$b$ $c$"), "xx $c$");
  EXPECT_EQ(backward.ExpandVariables("$B$"), "$B$");  // names are case-sensitive
}

// The text a variable inserts is not searched again, so a value holding its own name appears once
// per occurrence instead of growing. Names need no $ signs: "x" is replaced inside plain text. An
// entry with an empty name changes nothing.
TEST(VariablesTest, AValueHoldingItsOwnNameIsInsertedOnce) {
  scnparser parser;
  parser.SetVariable("$a$", "<$a$>", false);
  parser.SetVariable("x", "xx", false);
  EXPECT_EQ(parser.ExpandVariables("$a$-$a$"), "<$a$>-<$a$>");
  EXPECT_EQ(parser.ExpandVariables("x.x"), "xx.xx");
  parser.SetVariable("", "never", false);
  EXPECT_EQ(parser.ExpandVariables("abc"), "abc");
}

#ifndef _WIN32
// Linux only: the registry files of a Wine prefix stand in for the registry.
TEST(VariablesTest, RegistryFormsReadTheWinePrefix) {
  // The fixture writes the FIFA 10 key only under Wow6432Node, yet it is asked for without that
  // part. Root names match in any case, while "HKLM" reads as empty here.
  test::WinePrefixFixture wine;
  CapturingParser p;
  p.parser.registry = WineRegistry(wine.dir.Path());
  auto events = p.Run({
      "set $d$, registry{hkey_local_machine:Software\\EA Sports\\FIFA 10:Install Dir}",
      "set $m$, registry{HKEY_CURRENT_USER:Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
      "Folders:Personal}",
      "set $h$, registry{HKLM:Software\\EA Sports\\FIFA 10:Install Dir}",
      "set $n$, registry{HKEY_LOCAL_MACHINE:Software\\EA Sports\\FIFA 99:Install Dir}",
      // An empty value is named where work uses it, once; a test or a
      // message may look at it freely.
      "trace [$n$]",
      "if [$n$] == []",
      "include $n$none.txt",
      "include $n$none.txt",
  });
  EXPECT_EQ(events, (Lines{
                        "NOTE HKEY_LOCAL_MACHINE\\Software\\EA Sports\\FIFA 10\\Install Dir: "
                        "'C:\\Program Files\\EA Sports\\FIFA 10'",
                        "NOTE HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
                        "Folders\\Personal: 'C:\\users\\me\\Documents'",
                        "NOTE HKLM\\Software\\EA Sports\\FIFA 10\\Install Dir is empty",
                        "NOTE HKEY_LOCAL_MACHINE\\Software\\EA Sports\\FIFA 99\\Install Dir is empty",
                        "TRACE []",
                        "NOTE \"[] == []\" is true",
                        "WARNING $n$ has no value (the lines of the command-line operation, line 7): "
                        "HKEY_LOCAL_MACHINE\\Software\\EA Sports\\FIFA 99\\Install Dir is empty; point it at the "
                        "game with a set line or in the registry",
                        "WARNING Including failed: " + NormalizePath("none.txt", false) + " not found",
                        "WARNING Including failed: " + NormalizePath("none.txt", false) + " not found",
                    }));
  // The stored value keeps the single backslashes of the registry string.
  EXPECT_EQ(Value(p.parser, "$d$"), "C:\\Program Files\\EA Sports\\FIFA 10");
}
#endif

// No eventer is set, so warnings, a trace, a break, a goto to an unknown label and a missing
// script have nowhere to go. The run must still get through them all, and the bad integer is still
// stored as "0".
TEST(VariablesTest, NothingIsReportedWithoutADispatcher) {
  scnparser parser;
  std::vector<std::string> lines = {"set $x$, integer{abc}", "trace x", "break", "goto nowhere"};
  parser.RunLines(lines);
  parser.RunScriptFile("/no/such/script.txt");
  EXPECT_EQ(parser.ExpandVariables("$x$"), "0");
}

}  // namespace
}  // namespace kovra
