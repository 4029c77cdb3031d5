// What the progress line does to the program's output: on a terminal it
// shows each operation's step and is wiped before every message; with the
// output redirected, or with -noprogress, not one byte of it is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra {
namespace {

using test::ProgramResult;
using test::ReadText;
using test::RunKovra;
using test::TempDir;

namespace fs = std::filesystem;

// One operation, run on a fresh copy of the same files.
struct Operation {
  const char* name;
  std::vector<std::string> args;
  // The text of its first step. Later steps may pass in less than the
  // line's 0.1 s between two rewrites, and then never show.
  const char* step;
};

const std::vector<Operation>& Operations() {
  static const std::vector<Operation> operations = {
      {"createfs", {"-createfs", "game", "files/*.bin"}, "Initalizing..."},
      {"depackfs", {"-depackfs", "made", "out"}, "Reading FIFA files..."},
      {"depackbig", {"-depackbig", "a.big", "out"}, "Unpacking files..."},
      {"makeover", {"-makeover", "a.big"}, "Rewriting the archive..."},
      {"compress", {"-compress", "files/*.bin"}, "Compressing files..."},
      {"decompress", {"-decompress", "packed/*.bin"}, "Decompressing files..."},
      {"script", {"install.txt"}, "Initalizing..."},
  };
  return operations;
}

// The same inputs at the same path for every run, so that two runs print
// the same paths.
class ProgressOutputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    source = std::make_unique<TempDir>();
    const std::string files = *source / "files";
    fs::create_directories(files);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> bytes(600 * 1024);
      for (size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<uint8_t>((b * (i + 3)) >> 6 ^ b % 13);
      test::WriteFile(files + "/f" + std::to_string(i) + ".bin", bytes);
    }
    test::WriteFile(*source / "install.txt",
                    std::string("mountfs made\n-r f1.bin, files\\f2.bin\n-a new.bin, files\\f0.bin\n"));
    // One large file, compressed on its way in: it packs poorly, so what is
    // written is MiBs too.
    fs::create_directories(*source / "large");
    std::vector<uint8_t> large(3 << 20);
    uint32_t state = 12345;
    for (uint8_t& b : large) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    test::WriteFile(*source / "large/big.bin", large);
    test::WriteFile(*source / "compress.txt", std::string("mountfs made\n-r f1.bin|c, large/big.bin\n"));
    const std::string folder = source->Path();
    for (const auto& args : std::vector<std::vector<std::string>>{{"-createbig", "a.big", "files/*.bin"},
                                                                 {"-createfs", "made", "files/*.bin"}}) {
      ASSERT_EQ(RunKovra(folder, args).exitCode, 0);
    }
    fs::copy(files, *source / "packed");
    ASSERT_EQ(RunKovra(folder, {"-compress", "packed/*.bin"}).exitCode, 0);
    for (const auto& item : fs::directory_iterator(folder)) {
      if (item.path().extension() == ".log") fs::remove(item.path());
    }
  }
  static void TearDownTestSuite() { source.reset(); }

  // A fresh copy of the inputs in the same place each time.
  std::string Fresh() {
    fs::remove_all(work.Path() + "/run");
    fs::copy(source->Path(), work.Path() + "/run", fs::copy_options::recursive);
    return work.Path() + "/run";
  }

  static std::unique_ptr<TempDir> source;
  TempDir work;
};
std::unique_ptr<TempDir> ProgressOutputTest::source;

// The output without the lines that tell the time of the run.
std::string WithoutClock(const std::string& out) {
  std::string kept;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(at, end - at);
    if (!line.starts_with("EXECUTION TIME") && !line.starts_with("[")) kept += line;
    at = end;
  }
  return kept;
}

bool HasLoneCarriageReturnOrEscape(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b' || (out[i] == '\r' && (i + 1 == out.size() || out[i + 1] != '\n'))) return true;
  }
  return false;
}

TEST_F(ProgressOutputTest, RedirectedOutputIsTheSameWithAndWithoutTheLine) {
  for (const Operation& operation : Operations()) {
    ProgramResult quiet = RunKovra(Fresh(), [&] {
      auto args = operation.args;
      args.push_back("-noprogress");
      return args;
    }());
    ProgramResult plain = RunKovra(Fresh(), operation.args);
    EXPECT_EQ(plain.exitCode, 0) << operation.name << plain.out;
    EXPECT_EQ(WithoutClock(plain.out), WithoutClock(quiet.out)) << operation.name;
    EXPECT_EQ(plain.err, quiet.err) << operation.name;
    EXPECT_FALSE(HasLoneCarriageReturnOrEscape(plain.out + plain.err)) << operation.name;
  }
}

#ifndef _WIN32
// A terminal's bytes taken apart: the progress lines shown ("\r" text
// "ESC[K"), the wipes ("\r" "ESC[K") and the rest, the messages.
struct TerminalOutput {
  std::vector<std::string> lines;
  std::string messages;
  bool messageOverALine = false;  // a message was printed while a line was shown
  bool lineLeftAtTheEnd = false;
};

TerminalOutput TakeApart(const std::string& out) {
  static const std::string kErase = "\x1b[K";
  TerminalOutput result;
  bool shown = false;
  for (size_t i = 0; i < out.size();) {
    if (out[i] == '\r' && out.compare(i + 1, kErase.size(), kErase) == 0) {
      shown = false;
      i += 1 + kErase.size();
      continue;
    }
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] != '\n') {
      const size_t end = out.find(kErase, i);
      if (end != std::string::npos && out.find_first_of("\r\n", i + 1) > end) {
        result.lines.push_back(out.substr(i + 1, end - i - 1));
        shown = true;
        i = end + kErase.size();
        continue;
      }
    }
    if (shown) result.messageOverALine = true;
    result.messages += out[i++];
  }
  result.lineLeftAtTheEnd = shown;
  return result;
}

TEST_F(ProgressOutputTest, OnATerminalEachOperationShowsItsStepAndWipesItBeforeEveryMessage) {
  for (const Operation& operation : Operations()) {
    const std::string folder = Fresh();
    ProgramResult shown = test::RunKovraInTerminal(folder, operation.args);
    EXPECT_EQ(shown.exitCode, 0) << operation.name << shown.out;
    const TerminalOutput terminal = TakeApart(shown.out);
    ASSERT_FALSE(terminal.lines.empty()) << operation.name;
    EXPECT_TRUE(terminal.lines.front().starts_with(operation.step))
        << operation.name << ": " << ::testing::PrintToString(terminal.lines);
    for (const std::string& line : terminal.lines) EXPECT_LT(line.size(), 100u) << line;  // the terminal's width
    EXPECT_FALSE(terminal.messageOverALine) << operation.name;
    EXPECT_FALSE(terminal.lineLeftAtTheEnd) << operation.name;
    // Without the line, the terminal got what a file gets.
    ProgramResult redirected = RunKovra(Fresh(), operation.args);
    EXPECT_EQ(WithoutClock(terminal.messages), WithoutClock(redirected.out)) << operation.name;
    // The log has none of it.
    const std::string log = ReadText(folder + "/kovra0.log");
    EXPECT_NE(log.find("Statisics"), std::string::npos) << operation.name;
    EXPECT_FALSE(HasLoneCarriageReturnOrEscape(log)) << operation.name;
    EXPECT_EQ(log.find(operation.step), std::string::npos) << operation.name;
  }
}

// On a narrow terminal every line fits (the item's name is cut first), the
// step says what is being done, each step ends at 100% and sizes are in MiB.
TEST_F(ProgressOutputTest, ANarrowTerminalGetsLinesThatFitAndSayWhatIsDone) {
  constexpr unsigned short kColumns = 40;
  const ProgramResult shown = test::RunKovraInTerminal(Fresh(), {"compress.txt"}, kColumns);
  EXPECT_EQ(shown.exitCode, 0) << shown.out;
  const TerminalOutput terminal = TakeApart(shown.out);
  const auto any = [&](auto&& test) { return std::any_of(terminal.lines.begin(), terminal.lines.end(), test); };
  for (const std::string& line : terminal.lines) EXPECT_LT(line.size(), kColumns) << line;
  EXPECT_TRUE(any([](const std::string& l) { return l.starts_with("Compressing files..."); }))
      << ::testing::PrintToString(terminal.lines);
  // No image gets a hash in this run.
  EXPECT_FALSE(any([](const std::string& l) { return l.starts_with("Writing FSH hashes"); }));
  for (const char* step : {"Compressing files...", "Importing files..."}) {
    EXPECT_TRUE(any([&](const std::string& l) { return l.starts_with(step) && l.ends_with("100%"); }))
        << step << ": " << ::testing::PrintToString(terminal.lines);
  }
  const std::vector<std::string> wide = TakeApart(test::RunKovraInTerminal(Fresh(), {"compress.txt"}).out).lines;
  EXPECT_TRUE(std::any_of(wide.begin(), wide.end(),
                          [](const std::string& l) { return l.find(" MiB of ") != std::string::npos; }))
      << ::testing::PrintToString(wide);
}

TEST_F(ProgressOutputTest, NoProgressKeepsATerminalFreeOfTheLine) {
  ProgramResult quiet = test::RunKovraInTerminal(Fresh(), {"-makeover", "a.big", "-noprogress"});
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_FALSE(HasLoneCarriageReturnOrEscape(quiet.out)) << quiet.out;
  ProgramResult script = test::RunKovraInTerminal(Fresh(), {"install.txt", "-noprogress"});
  EXPECT_EQ(script.exitCode, 0) << script.out;
  EXPECT_FALSE(HasLoneCarriageReturnOrEscape(script.out)) << script.out;
}
#endif

}  // namespace
}  // namespace kovra
