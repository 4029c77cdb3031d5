// -preview: a run that plans and prepares, says what each task would do and
// changes nothing. Each case previews, checks that nothing changed, then
// runs for real and checks that the run did what the preview said.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "folder_snapshot.h"
#include "support/run_program.h"
#include "../engine/game_folder.h"
#include "platform/system_text.h"

namespace kovra {
namespace {

using test::Bytes;
using test::ReadText;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::Not;

// Splits program output into lines, dropping a trailing CR and the leading spaces, so lines
// compare the same with either line ending and at any indent; empty lines stay as empty strings.
std::vector<std::string> OutputLines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // On a line of only spaces, find_first_not_of gives npos and erase(0, npos) empties it.
    line.erase(0, line.find_first_not_of(' '));
    lines.push_back(line);
  }
  return lines;
}

// Callers check starts_with first, so the prefix is present.
std::string After(const std::string& line, const std::string& prefix) { return line.substr(prefix.size()); }

// The line the real run prints for each preview line that names its work.
std::vector<std::string> ExpectedRunLines(const std::string& previewOut) {
  std::vector<std::string> expected;
  for (const std::string& line : OutputLines(previewOut)) {
    // Drops the size note, e.g. "grow.txt [size: 3000]" gives "grow.txt"; without a note, find
    // gives npos and the whole rest is kept.
    auto name = [&](const std::string& prefix) {
      const std::string rest = After(line, prefix);
      return rest.substr(0, rest.find(" [size:"));
    };
    if (line.starts_with("Would replace in place: ")) {
      // An in-place replacement keeps its whole rest, space note included, so the run's line must
      // carry the same note.
      expected.push_back("In-BIG replacing: " + After(line, "Would replace in place: "));
    } else if (line.starts_with("Would replace, moved to the end: ")) {
      expected.push_back("Replacing: " + name("Would replace, moved to the end: "));
    } else if (line.starts_with("Would replace: ")) {
      expected.push_back("Replacing: " + name("Would replace: "));
    } else if (line.starts_with("Would add at the end: ")) {
      expected.push_back("Adding: " + name("Would add at the end: "));
    } else if (line.starts_with("Would add: ")) {
      expected.push_back("Adding: " + name("Would add: "));
    } else if (line.starts_with("Would delete: ")) {
      expected.push_back("Deleting: " + After(line, "Would delete: "));
    } else if (line.starts_with("Would be done: ")) {
      // For example "Would be done: 2 replaced, 1 added, 1 deleted" expects "Done: 2 replaced, 1
      // added, 1 deleted".
      expected.push_back("Done: " + After(line, "Would be done: "));
    } else if (size_t at = line.find(" would be rewritten without gaps ("); at != std::string::npos) {
      // 34 is the length of " would be rewritten without gaps (", so the reason runs from there to
      // "): ", e.g. "the free space limit is 0%".
      const std::string reason = line.substr(at + 34, line.find("): ") - at - 34);
      expected.push_back("without gaps: " + reason);
    }
  }
  return expected;
}

// "<n> bytes long" of the preview's line for an archive changed in place or rewritten.
uint64_t PreviewedLength(const std::string& previewOut) {
  // Takes the first line naming an archive changed in place or rewritten; when there is none, 0 is
  // returned.
  for (const std::string& line : OutputLines(previewOut)) {
    if (line.find(" would be changed in place: ") == std::string::npos &&
        line.find(" would be rewritten without gaps ") == std::string::npos) {
      continue;
    }
    const size_t end = line.find(" bytes long");
    // The number is taken between the last ", " before " bytes long" and that phrase, so earlier
    // commas on the line do not matter.
    const size_t start = line.rfind(", ", end) + 2;
    return std::stoull(line.substr(start, end - start));
  }
  return 0;
}

void ExpectRunMatches(const std::string& previewOut, const std::string& runOut) {
  const std::vector<std::string> promised = ExpectedRunLines(previewOut);
  // An empty promise fails, so a preview that names no work cannot pass vacuously.
  EXPECT_FALSE(promised.empty()) << previewOut;
  for (const std::string& expected : promised) {
    const std::vector<std::string> lines = OutputLines(runOut);
    // Each promise only needs to appear within some line of the run, in any order.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(expected) != std::string::npos; }))
        << "the preview promised \"" << expected << "\"\n--- preview:\n" << previewOut << "\n--- run:\n" << runOut;
  }
}

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeGameFolder(game.Path(), {{1, {{"first.txt", Bytes(3000, 1)}, {"grow.txt", Bytes(1000, 2)},
                                            {"keep.txt", Bytes(5000, 3)}, {"gone.txt", Bytes(700, 4)},
                                            {"last.txt", Bytes(2000, 5)}}}});
    // The mod makes grow.txt larger than its 1000 bytes and keep.txt smaller than its 5000, and
    // supplies new.txt; gone.txt is the entry the script deletes.
    WriteFile(mod / "grow.txt", Bytes(3000, 6));
    WriteFile(mod / "keep.txt", Bytes(4000, 7));
    WriteFile(mod / "new.txt", Bytes(1500, 8));
    // This snapshot is what every preview must leave untouched and what each pass restores.
    before = test::Take(game.Path());
  }

  test::ProgramResult Kovra(std::vector<std::string> args) {
    return test::RunKovra(dir.Path(), args, {"WINEPREFIX=" + dir.Path()});
  }
  std::string Archive() const { return game / "zdata_01.big"; }
  void ExpectUnchanged(const std::string& what) {
    const test::Snapshot now = test::Take(game.Path());
    EXPECT_EQ(test::Differences(before, now), "") << what;
    // A preview must also leave no journal file in the game folder.
    EXPECT_EQ(test::JournalName(now), "") << what;
  }

  TempDir dir, game, mod;
  test::Snapshot before;
};

// In place and compactly (-freespace=0), the preview of a script lists each
// change as the run then makes it, and its immediate commands are not run.
TEST_F(PreviewTest, ScriptPreviewChangesNothingAndTheRunDoesWhatItSaid) {
  // With 25% free space allowed the archive is changed in place, and with 0% it is rewritten
  // without gaps; both must match their preview.
  for (const std::string freeSpace : {"-freespace=25", "-freespace=0"}) {
    SCOPED_TRACE(freeSpace);
    // Each pass starts from the original archive and no made folder, since the previous pass ran
    // for real.
    test::Restore(game.Path(), before);
    std::filesystem::remove_all(dir / "made");
    WriteFile(dir / "install.txt", "mountfs " + game.Path() + "\r\n-r grow.txt, " + mod / "grow.txt" +
                                       KOVRA_LINE_END "-r keep.txt, " + mod / "keep.txt" + KOVRA_LINE_END "-a|1 new.txt, " +
                                       mod / "new.txt" + KOVRA_LINE_END "-del gone.txt" KOVRA_LINE_END "mkdir " + dir / "made" +
                                       KOVRA_LINE_END "copy " + mod / "new.txt, " + dir / "made/new.txt" KOVRA_LINE_END);
    const test::ProgramResult preview = Kovra({"install.txt", freeSpace, "-preview"});
    EXPECT_EQ(preview.exitCode, 0) << preview.out;
    ExpectUnchanged(preview.out);
    // The script's mkdir and copy are only named, not run.
    EXPECT_FALSE(std::filesystem::exists(dir / "made"));
    EXPECT_THAT(preview.out, HasSubstr("Would run: mkdir " + dir / "made"));
    EXPECT_THAT(preview.out, HasSubstr("Would run: copy " + mod / "new.txt, " + dir / "made/new.txt"));
    EXPECT_THAT(preview.out, HasSubstr("Would delete: gone.txt"));
    EXPECT_THAT(preview.out, HasSubstr("Would be done: 2 replaced, 1 added, 1 deleted"));
    EXPECT_THAT(preview.out, HasSubstr("Preview only: nothing was changed"));
    if (freeSpace == "-freespace=25") {
      EXPECT_THAT(preview.out, HasSubstr("Would replace in place: keep.txt [space: "));
      EXPECT_THAT(preview.out, HasSubstr("Would replace, moved to the end: grow.txt [size: 3000]"));
      EXPECT_THAT(preview.out, HasSubstr("Would add at the end: new.txt [size: 1500]"));
    } else {
      EXPECT_THAT(preview.out, HasSubstr("zdata_01.big would be rewritten without gaps (the free space limit is 0%)"));
    }

    const test::ProgramResult run = Kovra({"install.txt", freeSpace});
    EXPECT_EQ(run.exitCode, preview.exitCode) << run.out;
    // Each work line the preview named must show up in the real run's output.
    ExpectRunMatches(preview.out, run.out);
    if (freeSpace == "-freespace=25") {
      EXPECT_THAT(run.out, Not(HasSubstr("without gaps")));
    }
    // The archive's real length must equal the length the preview gave.
    EXPECT_EQ(std::filesystem::file_size(Archive()), PreviewedLength(preview.out));
    EXPECT_TRUE(std::filesystem::exists(dir / "made/new.txt"));
  }
}

// Operations: the options are taken out before the arguments are numbered,
// nothing is written (no output folder, no new archive), and the exit code
// and the summary are the ones the run then ends with.
TEST_F(PreviewTest, OperationPreviewsChangeNothingAndEndAsTheRunDoes) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string line;  // a line of the preview
  };
  // An archive that -createbig would make; its absence after the preview shows that nothing was
  // created.
  const std::string newArchive = dir / "made.big";
  // -r of a missing file and -del of an unknown entry both end with exit code 2, which preview and
  // run must share.
  const std::vector<Case> cases = {
      {{"-a", game.Path(), mod / "new.txt"}, 0, "Would add at the end: new.txt [size: 1500]"},
      {{"-r", game.Path(), mod / "missing.txt"}, 2, "Would be done: nothing; 1 skipped"},
      {{"-del", game.Path(), "nothere.txt"}, 2, "Error deleting 'nothere.txt': no such file found in bigs"},
      {{"-e", game.Path(), "keep.txt", dir / "out/"}, 0, "Would extract: keep.txt into " + dir / "out/"},
      {{"-createbig", newArchive, mod / "new.txt"}, 0, "Would create " + newArchive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    // Each case starts from the original archive, with no output folder or new archive left by the
    // previous real run.
    test::Restore(game.Path(), before);
    std::filesystem::remove_all(dir / "out");
    std::filesystem::remove(newArchive);
    std::vector<std::string> previewArgs = c.args;
    // Appended after the operation's own arguments, so the preview sees the same arguments plus
    // the option.
    previewArgs.push_back("-preview");
    const test::ProgramResult preview = Kovra(previewArgs);
    EXPECT_EQ(preview.exitCode, c.exitCode) << preview.out;
    EXPECT_THAT(preview.out, HasSubstr(c.line));
    ExpectUnchanged(preview.out);
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_FALSE(std::filesystem::exists(newArchive));

    const test::ProgramResult run = Kovra(c.args);
    // The exit code and, through ExpectRunMatches, the work lines must be what the preview
    // promised.
    EXPECT_EQ(run.exitCode, preview.exitCode) << run.out;
    ExpectRunMatches(preview.out, run.out);
  }
}

}  // namespace
}  // namespace kovra
