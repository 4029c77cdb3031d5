/*
 * Tests the script commands that record archive tasks (-a, -r, -ar, -e, -del) but do not carry
 * them out. Each case runs its lines through a fresh CapturingParser and compares the events and
 * the recorded tasks, which Describe flattens to one line each. In these cases a task is recorded
 * only after "mountfs" or with the id of an archive declared earlier. The tests also cover
 * patterns, "|c" compression, archive numbers, placeholder decoding, duplicate changes that Twice
 * spells out, TaskExists, and the note printed when a script records nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "script/scnparser.h"
#include "script_test_support.h"

namespace kovra {
namespace {

using test::CapturingParser;
using test::WriteFile;
using Lines = std::vector<std::string>;

// A task as one line: operation | bigName | fileName | fileDir | compress |
// fshMode | fshHash | bigNumber | bigId.
std::string Describe(const TTask& t) {
  // In these expectations the operation numbers are 0 for -r, 1 for -a, 2 for -ar, 3 for -e and 4
  // for -del; a bigNumber of -1 means none was given.
  return std::to_string(t.operation) + " | " + t.bigName + " | " + t.fileName + " | " + t.fileDir + " | " +
         std::to_string(t.compress) + " | " + std::to_string(t.fshMode) + " | " + t.fshHash + " | " +
         std::to_string(t.bigNumber) + " | " + t.bigId;
}

// Keeps the recording order, so a test also checks the order of the tasks.
Lines Describe(const TTaskArray& tasks) {
  Lines out;
  for (const TTask& t : tasks) out.push_back(Describe(t));
  return out;
}

// The warning for a change of an entry that an earlier line changes.
std::string Twice(const std::string& entry, int first, int later) {
  const std::string where = "the lines of the command-line operation, line ";
  return "WARNING " + entry + " already has a change in this run (" + where + std::to_string(first) +
         "); the later one (" + where + std::to_string(later) + ") is skipped";
}

// A folder with a.fsh, b.fsh, data[slash]x.fsh and the folder "out".
class FileCommandsTest : public ::testing::Test {
 protected:
  FileCommandsTest() {
    // The bracketed name checks that "[slash]" placeholders decode in a task's entry name but stay
    // literal in the name of the source file.
    for (const char* name : {"a.fsh", "b.fsh", "data[slash]x.fsh"}) WriteFile(dir / name, std::string("x"));
    std::filesystem::create_directories(dir / "out");
  }
  // D() with no name is the folder itself, which tasks report as fileDir.
  std::string D(const std::string& name = "") const { return dir / name; }

  struct Case {
    const char* name;
    Lines script;
    Lines events;
    Lines tasks;
  };
  // Each case gets a new parser, so no mount, setting or duplicate history carries into the next
  // case.
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      CapturingParser p;
      EXPECT_EQ(p.Run(c.script), c.events) << c.name;
      EXPECT_EQ(Describe(p.parser.tasks), c.tasks) << c.name;
    }
  }

  test::TempDir dir;
};

TEST_F(FileCommandsTest, AddReplaceAndAddOrReplaceRecordOneTaskPerSourceFile) {
  // Most cases begin by mounting the fixture folder as the file system.
  const std::string fs = "mountfs " + D();
  // The "other text after the bar" case shows that only "c" means compression: "data/x.fsh | z "
  // is recorded with its trailing space trimmed and compress 0. The "invalid number" case shows
  // 100 warns and records -1. The wildcard cases show that "x*" takes the source's name, so the
  // later line targets data/ui/a.fsh and counts as a duplicate. The last case shows that a folder,
  // an unmatched pattern and a wildcard in a folder part are all "File not found".
  RunCases({
      {"no file system and no id", {"-a data/x.fsh, " + D("a.fsh"), "-e x, " + D("out"), "-del x"},
       Lines(3, "WARNING No file or FS mounted for this operation"), {}},
      {"the three operations with the current FSH settings",
       {fs, "-r data/r.fsh, " + D("a.fsh"), "-a data/a.fsh, " + D("a.fsh"), "-ar data/ar.fsh, " + D("a.fsh")},
       {},
       {"0 | data/r.fsh | a.fsh | " + D() + " | 0 | 2 |  | -1 | ", "1 | data/a.fsh | a.fsh | " + D() + " | 0 | 2 |  | -1 | ",
        "2 | data/ar.fsh | a.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"|c asks for compression",
       {fs, "-a data/x.fsh|c, " + D("a.fsh")},
       {"NOTE data/x.fsh|c SPLIT: data/x.fsh-c"},
       {"1 | data/x.fsh | a.fsh | " + D() + " | 1 | 2 |  | -1 | "}},
      {"any other text after the bar stays in the name",
       {fs, "-a data/x.fsh | z , " + D("a.fsh")},
       {"NOTE data/x.fsh | z SPLIT: data/x.fsh-z"},
       {"1 | data/x.fsh | z | a.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"archive number; the same entry changed twice, by the same or another operation",
       {fs, "-a|5 data/x.fsh, " + D("a.fsh"), "-a data/x.fsh, " + D("b.fsh"), "-r data/x.fsh, " + D("a.fsh")},
       {Twice("data/x.fsh", 2, 3), Twice("data/x.fsh", 2, 4)},
       {"1 | data/x.fsh | a.fsh | " + D() + " | 0 | 2 |  | 5 | "}},
      {"another archive is another entry",
       {fs, "mountbig " + D("a.fsh") + ", A", "-a x, " + D("a.fsh"), "-a x, " + D("a.fsh") + ", A"},
       {},
       {"1 | x | a.fsh | " + D() + " | 0 | 2 |  | -1 | ", "1 | x | a.fsh | " + D() + " | 0 | 2 |  | -1 | A"}},
      {"an invalid archive number records -1",
       {fs, "-a|100 x, " + D("a.fsh")},
       {"WARNING Invalid big number: zdata_100.big"},
       {"1 | x | a.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"a folder before the wildcard stays",
       {fs, "-ar data/ui/*|c, " + D("?.fsh"), "-a data[slash]ui[slash]x*, " + D("a.fsh")},
       {"NOTE data/ui/*|c SPLIT: data/ui/*-c", Twice("data/ui/a.fsh", 2, 3)},
       {"2 | data/ui/a.fsh | a.fsh | " + D() + " | 1 | 2 |  | -1 | ",
        "2 | data/ui/b.fsh | b.fsh | " + D() + " | 1 | 2 |  | -1 | "}},
      {"a wildcard name takes each file's own name, placeholders decoded",
       {fs, "-a *, " + D("*.fsh")},
       {},
       {"1 | a.fsh | a.fsh | " + D() + " | 0 | 2 |  | -1 | ", "1 | b.fsh | b.fsh | " + D() + " | 0 | 2 |  | -1 | ",
        "1 | data/x.fsh | data[slash]x.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"only the new files of a pattern are recorded",
       {fs, "-ar a.fsh, " + D("a.fsh"), "-ar *, " + D("?.fsh")},
       {Twice("a.fsh", 2, 3)},
       {"2 | a.fsh | a.fsh | " + D() + " | 0 | 2 |  | -1 | ", "2 | b.fsh | b.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"brackets in a source name are plain characters",
       {fs, "-a data/y.fsh, " + D("data[slash]x.fsh")},
       {},
       {"1 | data/y.fsh | data[slash]x.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"a source written on Windows is found whatever its letter case",
       {fs, "-a x, " + dir.Path() + "\\A.FSH"},
       {},
       {"1 | x | a.fsh | " + D() + " | 0 | 2 |  | -1 | "}},
      {"sources that match nothing",
       {fs, "-a x, " + D("none.fsh"), "-a *, " + D("*.none"), "-a x, " + D("out"), "-a x, " + D("out/*/a.fsh")},
       {"WARNING File not found: " + D("none.fsh"), "WARNING File not found: " + D("*.none"),
        "WARNING File not found: " + D("out/"), "WARNING File not found: " + D("out/*/a.fsh")},
       {}},
  });
}

TEST_F(FileCommandsTest, TheDuplicateTestComparesDecodedNames) {
  // Tasks hold decoded names: a name written with placeholders is still a
  // duplicate, and so is the same name written both ways.
  RunCases({{"placeholders",
             {"mountfs " + D(), "-a data[slash]x.fsh, " + D("a.fsh"), "-a data[slash]x.fsh, " + D("b.fsh"),
              "-a data/x.fsh, " + D("b.fsh")},
             {Twice("data/x.fsh", 2, 3), Twice("data/x.fsh", 2, 4)},
             {"1 | data/x.fsh | a.fsh | " + D() + " | 0 | 2 |  | -1 | "}}});
}

TEST_F(FileCommandsTest, TasksTakeTheFshSettingsCurrentWhenRecorded) {
  // The hash keeps its first 15 characters, "0123456789abcde". "fshhashing off" sets the mode to 0
  // but leaves the hash, so the second add still carries it. Extract and delete record mode 0 and
  // no hash whatever the setting.
  RunCases({{"hash cut to 15 characters, mode off",
             {"mountfs " + D(), "fshhash 0123456789abcdefXYZ", "-a x, " + D("a.fsh"), "fshhashing off",
              "-a y, " + D("a.fsh"), "fshhashing random_only", "-e x, " + D("out"), "-del y"},
             {},
             {"1 | x | a.fsh | " + D() + " | 0 | 2 | 0123456789abcde | -1 | ",
              "1 | y | a.fsh | " + D() + " | 0 | 0 | 0123456789abcde | -1 | ",
              "3 | x |  | " + D("out/") + " | 0 | 0 |  | -1 | ", "4 | y |  |  | 0 | 0 |  | -1 | "}}});
}

TEST_F(FileCommandsTest, ExtractAndDeleteRecordNamesAsWritten) {
  const std::string fs = "mountfs " + D();
  // Appending "" adds the final delimiter, which is how "-e x" with no destination reports the
  // current folder.
  const std::string cwd = (std::filesystem::current_path() / "").string();
  // Extract into an existing folder leaves fileName empty. A file path splits into fileName and
  // its folder, even when the folder (new/) does not exist. The entry name is kept verbatim: the
  // pattern is not expanded and "[slash]" is not decoded. Deleting the same entry twice gives two
  // tasks and no warning.
  RunCases({
      {"extract into an existing folder or to a file",
       {fs, "-e data/x.fsh, " + D("out"), "-e|3 data/*.fsh, " + D("out/y.fsh"), "-e a[slash]b, " + D("new/y.fsh"),
        "-e x"},
       {},
       {"3 | data/x.fsh |  | " + D("out/") + " | 0 | 0 |  | -1 | ", "3 | data/*.fsh | y.fsh | " + D("out/") + " | 0 | 0 |  | 3 | ",
        "3 | a[slash]b | y.fsh | " + D("new/") + " | 0 | 0 |  | -1 | ", "3 | x |  | " + cwd + " | 0 | 0 |  | -1 | "}},
      {"delete, twice is no duplicate",
       {fs, "-del|7 data[slash]x.fsh", "-del data/*.fsh", "-del data/*.fsh"},
       {},
       {"4 | data[slash]x.fsh |  |  | 0 | 0 |  | 7 | ", "4 | data/*.fsh |  |  | 0 | 0 |  | -1 | ",
        "4 | data/*.fsh |  |  | 0 | 0 |  | -1 | "}},
  });
}

TEST_F(FileCommandsTest, ArchiveIdsMustNameADeclaredArchive) {
  const std::string big = D("new.big");
  // The "|c" note is printed before the id is checked, so an unknown id still produces the split
  // note. "createbig ... N" declares N, so the commands with id N record tasks without any
  // mountfs.
  RunCases({
      {"unknown id: every file command says so and records nothing",
       {"mountfs " + D(), "-r data/x.fsh, " + D("a.fsh") + ", nosuchid", "-ar x|c, " + D("a.fsh") + ", nosuchid",
        "-e x, " + D("out") + ", nosuchid", "-del x, nosuchid"},
       {"WARNING Invalid ID: nosuchid", "NOTE x|c SPLIT: x-c", "WARNING Invalid ID: nosuchid",
        "WARNING Invalid ID: nosuchid", "WARNING Invalid ID: nosuchid"},
       {}},
      {"a declared archive needs no file system",
       {"createbig " + big + ", N", "-a x, " + D("a.fsh") + ", N", "-e x, " + D("out") + ", N", "-del x, N"},
       {},
       {"1 | x | a.fsh | " + D() + " | 0 | 2 |  | -1 | N", "3 | x |  | " + D("out/") + " | 0 | 0 |  | -1 | N",
        "4 | x |  |  | 0 | 0 |  | -1 | N"}},
  });
}

TEST_F(FileCommandsTest, TaskExistsOnlyForWriteOperations) {
  CapturingParser p;
  // One add of x and one delete of y are recorded.
  p.Run({"mountfs " + D(), "-a x, " + D("a.fsh"), "-del y"});
  EXPECT_TRUE(p.parser.TaskExists("x", opAdd));
  EXPECT_FALSE(p.parser.TaskExists("x", opReplace));
  // The lookup is case-sensitive: "X" does not find x.
  EXPECT_FALSE(p.parser.TaskExists("X", opAdd));
  // The delete task is recorded (see the tasks size in the next test), yet TaskExists does not
  // report it.
  EXPECT_FALSE(p.parser.TaskExists("y", opDelete));
}

TEST_F(FileCommandsTest, ScriptDoneOnlyWhenNoTaskWasRecorded) {
  const std::string quiet = D("quiet.txt"), busy = D("busy.txt");
  WriteFile(quiet, "mountfs " + D() + "\n");
  WriteFile(busy, "mountfs " + D() + "\n-del x\n");
  CapturingParser p;
  // Both scripts run on the same parser, so the second one's mountfs meets a file system that is
  // already mounted.
  p.parser.RunScriptFile(quiet);
  EXPECT_EQ(p.events, (Lines{"HEADING Loading " + quiet, "NOTE Script done: " + quiet}));
  p.events.clear();
  p.parser.RunScriptFile(busy);
  // The warning names the script file and the line. The missing "Script done" note is what shows
  // that a task was recorded.
  EXPECT_EQ(p.events, (Lines{"HEADING Loading " + busy, "WARNING FS already mounted (busy.txt, line 1)"}));
  EXPECT_EQ(p.parser.tasks.size(), 1u);
}

}  // namespace
}  // namespace kovra
