/*
 * Renders a VerifyResult for people. VerifyLines gives one line per finding, and VerifySummary
 * gives one sentence naming what was checked and which faults were found. Unsound archives and
 * differing index files are counted by distinct file, but entries changed outside are counted by
 * finding.
 */
#include "driver/verify_text.h"

#include <set>

namespace kovra {
namespace {

// Count(1, "archive", "archives") gives "1 archive"; a count of 0 gives "0 archives".
std::string Count(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* Label(VerifyFindingKind kind) {
  switch (kind) {
    case VerifyFindingKind::Interrupted: return "cut short";
    case VerifyFindingKind::ArchiveUnsound: return "unsound";
    case VerifyFindingKind::IndexDiffers: return "index differs";
    case VerifyFindingKind::ChangedOutside: return "changed outside kovra";
    case VerifyFindingKind::Note: return "note";
  }
  // Reached only for a value outside the enumerators; the line then starts with ": ".
  return "";
}

// Counts distinct files, so three findings in two archives give 2.
size_t FilesWith(const VerifyResult& result, VerifyFindingKind kind) {
  std::set<std::string> files;
  for (const VerifyFinding& finding : result.Findings) {
    if (finding.Kind == kind) files.insert(finding.File);
  }
  return files.size();
}

}  // namespace

std::vector<std::string> VerifyLines(const VerifyResult& result) {
  std::vector<std::string> lines;
  for (const VerifyFinding& finding : result.Findings) {
    std::string where = finding.File;
    if (!finding.Entry.empty()) where += " " + finding.Entry;
    // A finding with neither file nor entry reads "note: text", with no empty location part.
    lines.push_back(std::string(Label(finding.Kind)) + ": " + (where.empty() ? "" : where + ": ") + finding.Text);
  }
  return lines;
}

std::string VerifySummary(const VerifyResult& result) {
  const std::string folder = result.Folder.empty() ? std::string("the current folder") : result.Folder;
  // A cut-short run ends the summary at once, since nothing else was checked.
  if (result.Count(VerifyFindingKind::Interrupted) > 0) {
    return "Verified " + folder + ": a run was cut short there; nothing else was checked";
  }
  std::string checked = Count(result.Archives.size(), "archive", "archives");
  if (!result.FatName.empty()) checked += ", " + result.FatName;
  checked += ", " + Count(result.BhFiles.size(), ".bh file", ".bh files") + ", " +
             Count(result.Entries, "entry", "entries") + " of " + Count(result.KeptRuns, "kept run", "kept runs");
  std::string faults;
  auto add = [&](size_t count, const char* one, const char* many) {
    if (count > 0) faults += (faults.empty() ? "" : ", ") + Count(count, one, many);
  };
  add(FilesWith(result, VerifyFindingKind::ArchiveUnsound), "archive unsound", "archives unsound");
  add(FilesWith(result, VerifyFindingKind::IndexDiffers), "index file differs", "index files differ");
  add(result.Count(VerifyFindingKind::ChangedOutside), "entry changed outside kovra", "entries changed outside kovra");
  std::string text = "Verified " + folder + ": " + checked + ": " + (faults.empty() ? "all agree" : faults);
  // The -fix hint is added only when a FAT name is known and an index file differs.
  if (!result.FatName.empty() && result.Count(VerifyFindingKind::IndexDiffers) > 0) {
    text += "; kovra -fix " + folder + " rewrites the index files";
  }
  return text;
}

}  // namespace kovra
