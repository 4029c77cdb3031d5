// -json: one document on standard output that says what the text says, for
// every command that has one; everything else on standard error; names
// carried in hex where the games' code page cannot give them; refused where
// no document would be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "archive/big_archive.h"
#include "platform/system_text.h"
#include "support/run_program.h"
#include "folder_snapshot.h"
#include "../engine/game_folder.h"

namespace kovra {
namespace {

using Json = nlohmann::ordered_json;
using test::Bytes;
using test::ReadText;
using test::TempDir;
using test::WriteFile;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Appends kLineEnd after every line, the last one too, so the result matches text lines as the
// console ends them; an empty vector gives an empty string.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + kLineEnd;
  return text;
}

// Only a count of exactly 1 takes the singular: 1 gives "1 entry", while 0 and 2 give "0 entries"
// and "2 entries".
std::string Count(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Only "same_bytes" is respelled; every other action name passes through unchanged.
std::string ActionText(const std::string& action) { return action == "same_bytes" ? "same bytes" : action; }

// An empty "folder" field is shown as "the current folder".
std::string Folder(const Json& document) {
  const std::string folder = document["folder"];
  return folder.empty() ? "the current folder" : folder;
}

// An absent state reads "no such entry"; otherwise size and checksum, e.g. "4100 bytes (CRC-32 "
// then the document's crc32 string and ")".
std::string StateText(const Json& state) {
  if (!state["present"].get<bool>()) return "no such entry";
  return std::to_string(state["size"].get<uint64_t>()) + " bytes (CRC-32 " + state["crc32"].get<std::string>() + ")";
}

// Each document written back as the text run says it.
std::string OwnersText(const Json& document) {
  // A heading line is pushed whenever the archive differs from the previous entry's, so the text
  // matches only if the document keeps each archive's entries together.
  std::vector<std::string> lines;
  std::string archive;
  size_t outside = 0;
  for (const Json& entry : document["entries"]) {
    // The lines.empty() test gives the first entry a heading even when its archive name equals the
    // empty starting value.
    if (lines.empty() || entry["archive"] != archive) {
      archive = entry["archive"];
      lines.push_back(archive);
    }
    const Json& by = entry["by"];
    lines.push_back("    " + entry["name"].get<std::string>() + ": " + ActionText(entry["action"]) + " by run " +
                    std::to_string(by["run"].get<uint64_t>()) + " (" + by["when"].get<std::string>() + ", " +
                    by["what_ran"].get<std::string>() + ")");
    // Earlier runs are joined with ", ", e.g. "run 1 (replaced), run 2 (same bytes)"; with none,
    // no "overrode" line is written.
    std::string overrode;
    for (const Json& earlier : entry["overrode"]) {
      overrode += (overrode.empty() ? "" : ", ") + std::string("run ") + std::to_string(earlier["run"].get<uint64_t>()) +
                  " (" + ActionText(earlier["action"]) + ")";
    }
    if (!overrode.empty()) lines.push_back("        overrode " + overrode);
    // Counting the flagged entries here lets the check below hold the document's own total to the
    // entries it lists.
    if (entry["changed_outside"].get<bool>()) {
      ++outside;
      lines.push_back("        changed outside kovra: now " + StateText(entry["now"]) + ", run " +
                      std::to_string(by["run"].get<uint64_t>()) + " left " + StateText(entry["left"]));
    }
  }
  EXPECT_EQ(document["changed_outside"].get<size_t>(), outside);
  // The closing summary, e.g. "2 entries of game changed by kept runs; 1 changed outside kovra".
  lines.push_back(Count(document["entries"].size(), "entry", "entries") + " of " + Folder(document) +
                  " changed by kept runs; " + std::to_string(outside) + " changed outside kovra");
  return Join(lines);
}

// Below 10240 bytes the size is exact; below 10 MiB it is whole KB, rounded down: 15000 >> 10
// gives "14 KB"; from 10485760 up it is whole MB.
std::string SizeText(uint64_t bytes) {
  if (bytes < (uint64_t{10} << 10)) return std::to_string(bytes) + " bytes";
  if (bytes < (uint64_t{10} << 20)) return std::to_string(bytes >> 10) + " KB";
  return std::to_string(bytes >> 20) + " MB";
}

// Joins the named field of each item with ", "; no items give an empty string.
std::string Listed(const Json& items, const char* field) {
  std::string text;
  for (const Json& item : items) text += (text.empty() ? "" : ", ") + item[field].get<std::string>();
  return text;
}

// "2 added, 1 replaced", from the counts by action.
std::string DidText(const Json& actions) {
  std::string did;
  for (const auto& [action, count] : actions.items()) {
    if (count.get<uint64_t>() > 0) did += (did.empty() ? "" : ", ") + std::to_string(count.get<uint64_t>()) + " " + ActionText(action);
  }
  return did;
}

// Each run opens with number, time and command separated by two spaces; a run with "took_out" is
// itself an uninstall, while other runs with "entries" also get a state line.
std::string HistoryText(const Json& document) {
  std::vector<std::string> lines;
  for (const Json& run : document["runs"]) {
    lines.push_back(std::to_string(run["run"].get<uint64_t>()) + "  " + run["when"].get<std::string>() + "  " +
                    run["what_ran"].get<std::string>());
    if (run.contains("took_out")) {
      const std::string did = DidText(run["entries"]);
      std::string took;
      // The numbers of the runs this uninstall took out, e.g. "uninstalled run 1" for one,
      // "uninstalled runs 1, 2" for two.
      for (const Json& each : run["took_out"]) took += (took.empty() ? "" : ", ") + std::to_string(each.get<uint64_t>());
      lines.push_back("    entries: " + did + "; uninstalled run" + (run["took_out"].size() == 1 ? " " : "s ") + took);
    } else if (run.contains("entries")) {
      const std::string did = DidText(run["entries"]);
      lines.push_back("    entries: " + did);
      std::string state;
      if (run.contains("uninstalled_by")) state = "uninstalled by run " + std::to_string(run["uninstalled_by"].get<uint64_t>());
      if (!run["overridden_by"].empty()) {
        std::string by;
        for (const Json& later : run["overridden_by"]) {
          by += (by.empty() ? "" : ", ") + std::string("run ") + std::to_string(later["run"].get<uint64_t>()) + " (" +
                Count(later["entries"].get<uint64_t>(), "entry", "entries") + ")";
        }
        // Assigned rather than appended, so an override text replaces any "uninstalled by" text
        // set just above.
        state = (run["state"] == "overridden" ? "overridden by " : "partly overridden by ") + by;
      }
      // Entries changed by hand are appended after "; " when a state is already set, so
      // "installed" is shown only when nothing applies.
      if (run["changed_outside"].get<uint64_t>() > 0) {
        state += (state.empty() ? "" : "; ") + std::string("changed outside kovra (") +
                 Count(run["changed_outside"].get<uint64_t>(), "entry", "entries") + ")";
      }
      lines.push_back("    state: " + (state.empty() ? std::string("installed") : state));
      // Reads the first reason in full and only counts the others, e.g. three reasons end with ";
      // 2 more reasons, which -uninstall names".
      if (run.contains("can_uninstall") && !run["can_uninstall"].get<bool>()) {
        const Json& reasons = run["cannot_uninstall"];
        std::string cascade;
        for (const Json& each : run["cascade"]) cascade += (cascade.empty() ? "" : ", ") + std::to_string(each.get<uint64_t>());
        lines.push_back("    cannot be uninstalled" +
                        (cascade.empty() ? std::string()
                                         : ", nor with -cascade (which takes out run" +
                                               std::string(run["cascade"].size() == 1 ? " " : "s ") + cascade + " too)") +
                        ": " + reasons[0]["reason"].get<std::string>() +
                        (reasons.size() > 1 ? "; " + Count(reasons.size() - 1, "more reason", "more reasons") +
                                                  ", which -uninstall names"
                                            : std::string()));
      }
    }
    // The changed and created lines appear only when their lists are non-empty, and the size line
    // comes last for every run.
    if (!run["changed"].empty()) lines.push_back("    changed: " + Listed(run["changed"], "file"));
    if (!run["created"].empty()) lines.push_back("    created: " + Listed(run["created"], "file"));
    for (const Json& command : run["immediate"]) lines.push_back("    immediate, not undone: " + command["command"].get<std::string>());
    lines.push_back("    history holds " + SizeText(run["history_bytes"].get<uint64_t>()));
  }
  return Join(lines);
}

// The "archive" form, a listing of one archive, is just "name; size" per entry; the folder form is
// a semicolon-separated table under a fixed header.
std::string ListText(const Json& document) {
  std::vector<std::string> lines;
  if (document["form"] == "archive") {
    for (const Json& entry : document["entries"]) {
      lines.push_back(entry["name"].get<std::string>() + "; " + std::to_string(entry["size"].get<uint64_t>()));
    }
    return Join(lines);
  }
  lines.push_back("BigNo ; FileName ; Size ; FAT Size ; Compr ; FAT Compr ; FSH Hash");
  for (const Json& entry : document["entries"]) {
    const Json& fat = entry["fat"];
    const auto compr = [](bool compressed) { return compressed ? std::string("cpr") : std::string("raw"); };
    char slot[8];
    // Archive numbers are padded to two digits: 1 gives "01".
    std::snprintf(slot, sizeof slot, "%02d", entry["archive"].get<int>());
    lines.push_back(std::string(slot) + " ; " + entry["name"].get<std::string>() + " ; " +
                    std::to_string(entry["size"].get<int64_t>()) + " ; " +
                    (fat.is_null() ? "-1" : std::to_string(fat["size"].get<int64_t>())) + " ; " +
                    compr(entry["compressed"]) + " ; " + (fat.is_null() ? "???" : compr(fat["compressed"])) + " ; " +
                    entry["hash"].get<std::string>() + " ; " +
                    (fat.is_null() ? "???" : fat["hash"].get<std::string>() + (fat["found_by_position"].get<bool>() ? " ; *" : "")));
  }
  return Join(lines);
}

// The messages as the console shows them, then the archives' changes and the
// overrides, which the messages must hold.
std::string PreviewText(const Json& document) {
  // Each message kind gets its console indent and prefix; any kind not named falls to the FATAL
  // form.
  std::vector<std::string> lines;
  for (const Json& message : document["messages"]) {
    const std::string kind = message["kind"];
    const std::string text = message["text"];
    lines.push_back(kind == "heading"   ? text
                    : kind == "detail"  ? "  " + text
                    : kind == "note"    ? "     (" + text + ")"
                    : kind == "warning" ? "     WARNING " + text
                                        : "     FATAL " + text);
  }
  const std::string said = Join(lines);
  // Besides building the text, this checks that every archive's "Preview of" heading and every
  // changed entry name appear in it.
  for (const Json& archive : document["archives"]) {
    EXPECT_THAT(said, HasSubstr("Preview of " + archive["archive"].get<std::string>()));
    for (const Json& change : archive["changes"]) {
      EXPECT_THAT(said, HasSubstr(change["name"].get<std::string>())) << change.dump();
    }
  }
  for (const Json& taken : document["overrides"]) {
    EXPECT_THAT(said, HasSubstr(taken["name"].get<std::string>() + " was changed by run " +
                                std::to_string(taken["run"].get<uint64_t>()) + " (" +
                                taken["what_ran"].get<std::string>() + "); this run overrides it"));
  }
  const Json& summary = document["summary"];
  // The summary's override count must equal the length of the overrides list.
  EXPECT_EQ(summary["overrides"].get<size_t>(), document["overrides"].size());
  return said;
}

// The findings as -verify says them, and the start of its summary line.
std::string VerifyText(const Json& document) {
  // labels.at throws on a finding kind missing from this map, so a new kind fails the test rather
  // than being rendered wrongly.
  const std::map<std::string, std::string> labels = {{"interrupted", "cut short"},
                                                     {"archive_unsound", "unsound"},
                                                     {"index_differs", "index differs"},
                                                     {"changed_outside", "changed outside kovra"},
                                                     {"note", "note"}};
  std::vector<std::string> lines;
  for (const Json& finding : document["findings"]) {
    std::string where = finding["file"];
    // Where names the file and, if given, the entry; an empty where is left out with its ": ".
    if (finding.contains("entry")) where += " " + finding["entry"].get<std::string>();
    lines.push_back(labels.at(finding["kind"]) + ": " + (where.empty() ? "" : where + ": ") +
                    finding["text"].get<std::string>());
  }
  // Only the start of the summary line is built, e.g. "Verified game: 2 archives", since the
  // caller matches it as a substring of the console output.
  return Join(lines) + "Verified " + document["folder"].get<std::string>() + ": " +
         Count(document["archives"].size(), "archive", "archives");
}

// Two archives and four mod files; first.txt replaces a1 and a2, second.txt replaces a2 again and
// adds new.txt to archive 2, and third.txt touches both a2 and new.txt, so a preview of it
// overrides earlier runs.
class JsonOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work / "game");
    std::filesystem::create_directories(work / "mod");
    test::MakeGameFolder(work / "game", {{1, {{"a1.txt", Bytes(3000, 1)}, {"a2.txt", Bytes(5000, 2)}}},
                                         {2, {{"b1.txt", Bytes(400, 4)}, {"b2.txt", Bytes(900, 5)}}}});
    // n = 1 gives mod/m1 of 1700 bytes filled with 21; n = 4 gives 3800 bytes filled with 24.
    for (int n = 1; n <= 4; ++n) WriteFile(work / ("mod/m" + std::to_string(n)), Bytes(1000 + 700 * n, 20 + n));
    WriteFile(work / "first.txt", "mountfs game\r\n-r a1.txt, mod\\m1\r\n-r a2.txt, mod\\m2\r\n");
    WriteFile(work / "second.txt", "mountfs game\r\n-r a2.txt, mod\\m3\r\n-a|2 new.txt, mod\\m4\r\n");
    WriteFile(work / "third.txt", "mountfs game\r\n-r a2.txt, mod\\m1\r\n-del new.txt\r\n-r b2.txt, mod\\m2\r\n");
  }

  // WINEPREFIX points at the work folder, as in the other driver tests, for every run.
  test::ProgramResult Kovra(std::vector<std::string> args) {
    return test::RunKovra(work.Path(), args, {"WINEPREFIX=" + work.Path()});
  }
  std::string Log() const { return ReadText(work / "kovra0.log"); }

  TempDir work;
};

TEST_F(JsonOutputTest, EachDocumentSaysWhatTheTextSays) {
  // Two kept runs give -history and -owners something to report and third.txt something to
  // override.
  for (const char* script : {"first.txt", "second.txt"}) ASSERT_EQ(Kovra({script}).exitCode, 0) << Log();
  // An entry changed by hand since its run: "changed outside kovra".
  {
    TfifaBIG big(work / "game/zdata_01.big", "fifa10");
    big.Open();
    const TBigEntry entry = big.Entries[static_cast<size_t>(big.FindEntry("a1.txt"))];
    // The stream is dropped before the archive file is read and written back below.
    big.Stream.reset();
    std::vector<uint8_t> bytes = test::ReadBytes(work / "game/zdata_01.big");
    // Inverting one byte of a1.txt's data keeps its size, so only its checksum differs from what
    // run 1 left.
    bytes[entry.Offset + 1] ^= 0xFF;
    WriteFile(work / "game/zdata_01.big", bytes);
  }
  struct Case {
    std::vector<std::string> args;
    const char* document;
    std::function<std::string(const Json&)> asText;
  };
  // Each command paired with the document it must name and the function that turns that document
  // back into the console's words.
  const std::vector<Case> cases = {
      {{"-history", "game"}, "history", HistoryText},
      {{"-owners", "game"}, "owners", OwnersText},
      {{"-owners", work / "game/zdata_01.big", "a*"}, "owners", OwnersText},
      {{"-verify", "game"}, "verify", VerifyText},
      {{"-l", "game"}, "list", ListText},
      {{"-l", work / "game/zdata_02.big"}, "list", ListText},
      {{"third.txt", "-preview"}, "preview", PreviewText},
      {{"-r", "game", "b1.txt", "mod/m3", "-preview"}, "preview", PreviewText},
  };
  // Taken with the history included, so a change to it by any case would show in the check at the
  // end.
  const test::Snapshot before = test::Take(work / "game", true);
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + " ";
    SCOPED_TRACE(shown);
    // Each command runs twice, as text and with -json, from the same folder state; the exit codes
    // must agree.
    const test::ProgramResult text = Kovra(c.args);
    std::vector<std::string> args = c.args;
    args.push_back("-json");
    const test::ProgramResult json = Kovra(args);
    EXPECT_EQ(json.exitCode, text.exitCode) << json.err;
    // Standard output holds the document and nothing else.
    const Json document = Json::parse(json.out);
    EXPECT_EQ(document["schema"], 1);
    EXPECT_EQ(document["document"], c.document);
    // The rebuilt text only has to appear within the text run's output, which also holds banner
    // and log lines.
    EXPECT_THAT(text.out, HasSubstr(c.asText(document))) << json.out;
    // What people read went to standard error, from the banner to the
    // last line that names the log.
    EXPECT_THAT(json.err, HasSubstr("Kovra v."));
    EXPECT_THAT(json.err, HasSubstr("Log: "));
  }
  // The previews among them changed nothing.
  EXPECT_EQ(test::Differences(test::Take(work / "game", true), before), "");
}

// Names are Windows-1252 in the archives: made UTF-8, and given in hex as
// well where a byte has no character there.
TEST_F(JsonOutputTest, NamesTheCodePageCannotGiveAreCarriedInHex) {
  // Names in the archive's bytes: one character the code page maps to a Latin letter, one it maps
  // to the euro sign, one byte it leaves undefined, and an escape sequence.
  test::MakeArchive(work / "names.big", {{"caf\xe9.txt", Bytes(10, 1)},
                                          {"\x80uro.txt", Bytes(20, 2)},
                                          {"odd\x81.txt", Bytes(30, 3)},
                                          {"esc\x1b[2J.txt", Bytes(40, 4)}});
  const test::ProgramResult listed = Kovra({"-l", work / "names.big", "-json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const Json entries = Json::parse(listed.out)["entries"];
  ASSERT_EQ(entries.size(), 4u) << listed.out;
  EXPECT_EQ(entries[0]["name"], "caf\xc3\xa9.txt");
  // Names the code page fully maps get no name_hex field.
  EXPECT_FALSE(entries[0].contains("name_hex"));
  EXPECT_EQ(entries[1]["name"], "\xe2\x82\xacuro.txt");
  // The undefined byte becomes U+FFFD in the UTF-8 name, so the raw name is carried only in
  // name_hex.
  EXPECT_EQ(entries[2]["name"], "odd\xef\xbf\xbd.txt");
  EXPECT_EQ(entries[2]["name_hex"], "6f6464812e747874");
  EXPECT_EQ(entries[2]["size"], 30);
  // A control character is escaped: the document cannot drive a terminal.
  EXPECT_EQ(entries[3]["name"], "esc\x1b[2J.txt");
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
}

// Where no document would be written, -json is refused before the run
// touches anything: exit 1, nothing on standard output.
TEST_F(JsonOutputTest, RefusedWhereNoDocumentIsWritten) {
  // A kept run first, so -history -clear has something it could erase.
  ASSERT_EQ(Kovra({"first.txt"}).exitCode, 0) << Log();
  const test::Snapshot before = test::Take(work / "game", true);
  // Each of these either changes the folder or writes a file instead of a document.
  const std::vector<std::vector<std::string>> refused = {
      {"-del", "game", "a1.txt", "-json"},
      {"second.txt", "-json"},
      {"-json", "-fix", "game"},
      {"-info", "-preview", "-json"},
      {"-history", "game", "-clear", "-json"},
      {"-l", "game", "list.txt", "-json"},
  };
  for (const std::vector<std::string>& args : refused) {
    // The first two arguments are enough to tell the cases apart in a failure.
    SCOPED_TRACE(args.front() + " " + args[1]);
    const test::ProgramResult result = Kovra(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.out, IsEmpty());
    EXPECT_THAT(result.err, HasSubstr("-json")) << result.err;
  }
  // No list file was written, so -l with an output file was refused before it started.
  EXPECT_FALSE(std::filesystem::exists(work / "list.txt"));
  // The folder, history included, is exactly as it was before the refused runs.
  EXPECT_EQ(test::Differences(test::Take(work / "game", true), before), "");
}

}  // namespace
}  // namespace kovra
