/*
 * Checks a folder and collects its findings in a VerifyResult. VerifyFolder stops at once when a
 * run was cut short. Otherwise it treats the folder as a game folder or as a folder of loose
 * archives. The game path mounts an engine, checks each archive's directory, rebuilds the FAT
 * records in memory and compares the FAT and .bh bytes that would be written with those on disk.
 * The loose path opens each .big and checks its .bh. Both paths then compare entries of kept runs
 * with what those runs left, and ExitCode ranks the findings as 0, 1 or 2.
 */
#include "engine/folder_verify.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "archive/big_archive.h"
#include "engine/entry_check.h"
#include "engine/qvs.h"
#include "index/bh_path.h"
#include "index/fat_file.h"
#include "index/ng_bh_file.h"
#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "transaction/entry_owners.h"
#include "transaction/journal_recovery.h"

namespace kovra {
namespace {

// A damaged archive is named with its first faults, not thousands of lines.
constexpr size_t kFaultsPerArchive = 10;

class Findings {
 public:
  // Only appends to the caller's vector, which must outlive this object.
  explicit Findings(std::vector<VerifyFinding>& out) : out_(out) {}
  void Add(VerifyFindingKind kind, const std::string& file, const std::string& entry, const std::string& text) {
    out_.push_back({kind, file, entry, text});
  }

 private:
  std::vector<VerifyFinding>& out_;
};

bool EndsWithBig(const std::string& name) {
  // Case is folded, so ".BIG" and ".Big" both match; names shorter than four characters cannot
  // match.
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".big";
}

// Nothing, when the file is missing.
std::optional<std::vector<uint8_t>> ReadWhole(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  // The whole file is held in memory; Share::DenyNone lets the read go ahead while the file is
  // open elsewhere.
  FileStream file(path, OpenMode::Read, Share::DenyNone);
  std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
  file.ReadExact(bytes.data(), bytes.size());
  return bytes;
}

// The header and directory of an open archive: whole, every entry's data
// inside the file and after the directory. Entries whose data share bytes
// are a note: the layout allows them.
void CheckArchive(TfifaBIG& big, const std::string& name, Findings& findings) {
  size_t faults = 0;
  auto fault = [&](const std::string& entry, const std::string& text) {
    // Every fault is counted, but only the first ten become findings. For example, 25 faults give
    // ten lines and then "and 15 more faults like these".
    if (++faults <= kFaultsPerArchive) findings.Add(VerifyFindingKind::ArchiveUnsound, name, entry, text);
  };
  if (!big.Damage().empty()) fault("", "its directory " + big.Damage());
  const uint64_t directoryEnd = DirectorySize(big.Entries);
  std::vector<std::pair<uint64_t, size_t>> starts;  // data offset, entry
  for (int32_t i = 0; i < big.Count(); ++i) {
    const TBigEntry& entry = big.Entries[size_t(i)];
    if (std::string reason = big.UnreadableReason(i); !reason.empty()) {
      fault(entry.Name, reason);
      continue;
    }
    // A zero-size entry has no data, so its offset is neither checked nor used in the overlap
    // scan.
    if (entry.Size == 0) continue;
    if (entry.Offset < directoryEnd) {
      fault(entry.Name, "its data begins inside the directory (offset " + std::to_string(entry.Offset) +
                            ", the directory ends at " + std::to_string(directoryEnd) + ")");
      continue;
    }
    starts.emplace_back(entry.Offset, size_t(i));
  }
  if (faults > kFaultsPerArchive) {
    findings.Add(VerifyFindingKind::ArchiveUnsound, name, "",
                 "and " + std::to_string(faults - kFaultsPerArchive) + " more faults like these");
  }
  // Once sorted by offset, each start is compared with the furthest end so far, and a start before
  // it overlaps an earlier entry. For example, A at 100 with size 50 and B at 120 give an end of
  // 150; 120 < 150, so shared becomes 1, naming A and B.
  std::sort(starts.begin(), starts.end());
  size_t shared = 0;
  std::string first;
  uint64_t end = 0;
  size_t endEntry = 0;
  for (const auto& [offset, index] : starts) {
    const TBigEntry& entry = big.Entries[index];
    if (offset < end) {
      if (shared++ == 0) first = big.Entries[endEntry].Name + " and " + entry.Name;
    }
    // The end only grows, so an entry lying wholly inside a longer one is still caught, and
    // endEntry names the entry that reaches furthest.
    if (offset + entry.Size > end) {
      end = offset + entry.Size;
      endEntry = index;
    }
  }
  if (shared > 0) {
    findings.Add(VerifyFindingKind::Note, name, "",
                 std::to_string(shared) + (shared == 1 ? " entry shares" : " entries share") +
                     " bytes with another (the first: " + first + "), which the layout allows");
  }
}

// Why an archive the engine did not open cannot be used, or "" when it can.
std::string OpenProblem(const std::string& path) {
  // A separate instance opens the file only for this check, and damage found while opening counts
  // as a problem too.
  TfifaBIG big(path, "fifa10");
  try {
    big.Open();
  } catch (const Error& e) {
    return e.what();
  }
  return big.Damage().empty() ? std::string() : "its directory " + big.Damage();
}

// The .bh file beside a loose archive against what its writer would make.
void CheckLooseBh(TfifaBIG& big, const std::string& bhName, const std::string& bhPath, Findings& findings,
                  VerifyResult& result) {
  const std::optional<std::vector<uint8_t>> found = ReadWhole(bhPath);
  if (!found) return;
  result.BhFiles.push_back(bhName);
  // Up to four leading bytes choose the format; a file shorter than four bytes fails both tests
  // and is reported as not a .bh file.
  const std::string magic(found->begin(), found->begin() + std::min<size_t>(4, found->size()));
  if (magic == "BINF") {
    // The "BINF" form is compared byte for byte with the offset table the archive would produce.
    if (*found != big.OffsetTableBytes()) {
      findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", "does not match its archive's directory");
    }
    return;
  }
  if (magic != "ViV4") {
    findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", "is not a .bh file (neither \"BINF\" nor \"ViV4\")");
    return;
  }
  TNGBHFile bh(bhPath);
  try {
    bh.Load();
  } catch (const Error& e) {
    findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", e.what());
    return;
  }
  TNGBHEntries expected;
  try {
    expected = NextGenerationBhRecords(big);
  } catch (const Error& e) {
    findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", e.what());
    return;
  }
  // The record count and the exact file length must both agree before the records are compared one
  // by one.
  bool same = bh.Entries.size() == expected.size() && found->size() == kBhHeaderSize + expected.size() * kNgBhRecordSize;
  for (size_t i = 0; same && i < expected.size(); ++i) {
    const TNGBHEntry& a = bh.Entries[i];
    const TNGBHEntry& b = expected[i];
    // A record -delfrombh removed keeps its place with its hash cleared.
    same = a.offset == b.offset && a.size == b.size && a.unpackedSize == b.unpackedSize &&
           (a.hash == b.hash || a.hash == 0);
  }
  if (!same) findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", "does not match its archive's directory");
}

std::string FatDifference(const std::string& path, const TQVS& engine) {
  TfifaFAT found(path, engine.Game.codename);
  try {
    found.Load();
  } catch (const Error& e) {
    return "cannot be read (" + std::string(e.what()) + ")";
  }
  const TFatEntryAr& expected = engine.Fat->Entries;
  size_t differ = 0;
  std::string first;
  // Records are compared position by position over the shorter list. Only the first difference is
  // named, and only when its archive is open and the index lies inside that archive.
  for (size_t i = 0; i < std::min(expected.size(), found.Entries.size()); ++i) {
    const TFatEntry& a = expected[i];
    const TFatEntry& b = found.Entries[i];
    if (a.hash == b.hash && a.index == b.index && a.size == b.size && a.bigNumber == b.bigNumber &&
        a.compressed == b.compressed) {
      continue;
    }
    if (differ++ > 0) continue;
    const size_t slot = a.bigNumber;
    if (slot < engine.Bigs.size() && engine.Bigs[slot] && a.index < engine.Bigs[slot]->Entries.size()) {
      first = engine.Fat->BigNames[slot] + " " + engine.Bigs[slot]->Entries[a.index].Name;
    }
  }
  std::string text;
  if (found.Entries.size() != expected.size()) {
    text = "holds " + std::to_string(found.Entries.size()) + " records where the archives have " +
           std::to_string(expected.size()) + " entries";
  }
  if (differ > 0) {
    text += (text.empty() ? "" : "; ") + std::to_string(differ) + (differ == 1 ? " record differs" : " records differ");
    if (!first.empty()) text += " (the first: " + first + ")";
  }
  // When the bytes differ but no count or record does, the difference must lie outside the
  // records.
  return text.empty() ? std::string("its header differs") : text;
}

void VerifyGameFolder(const VerifyRequest& request, VerifyResult& result, Findings& findings) {
  const std::string& folder = request.Folder;
  TQVS engine(folder);
  engine.Game = request.Game;
  engine.FatFileName = request.FatName;
  // What the repair would start from, also for a FAT it cannot read.
  engine.RebuildUnreadableFat = true;
  engine.Mount();
  result.FatName = request.FatName;
  const TfifaFAT& fat = *engine.Fat;
  for (size_t slot = 0; slot < fat.BigNames.size(); ++slot) {
    const std::string& name = fat.BigNames[slot];
    // Slots whose name is unusable or whose file is absent are neither listed nor checked.
    if (!fat.UsableBigName(int32_t(slot)) || !FileExists(folder + name)) continue;
    result.Archives.push_back(name);
    // An archive the engine opened is checked in detail; one it left out is reopened only to learn
    // why.
    if (slot < engine.Bigs.size() && engine.Bigs[slot]) {
      CheckArchive(*engine.Bigs[slot], name, findings);
      continue;
    }
    const std::string problem = OpenProblem(folder + name);
    // The archive opens on its own, so it was left out for its slot number, as the note says.
    if (problem.empty()) {
      findings.Add(VerifyFindingKind::Note, name, "",
                   "its archive number " + std::to_string(slot) + " cannot be stored in " + request.FatName +
                       ": it is no part of the file system");
    } else if (slot == 0 && problem.ends_with("is not a regular .big file")) {
      // The games' own zdata_00.big is often another kind of file.
      findings.Add(VerifyFindingKind::Note, name, "", problem + " (as usual)");
    } else {
      findings.Add(VerifyFindingKind::ArchiveUnsound, name, "", problem);
    }
  }

  // The records are rebuilt from the archives as they stand, so Bytes() gives the FAT a repair
  // would write.
  engine.RebuildFatRecords();
  const std::string fatPath = folder + request.FatName;
  const std::optional<std::vector<uint8_t>> fatNow = ReadWhole(fatPath);
  std::vector<uint8_t> fatExpected;
  std::string unwritable;
  try {
    fatExpected = engine.Fat->Bytes();
  } catch (const Error& e) {
    unwritable = e.what();
  }
  // An unwritable FAT is reported ahead of a missing one; only equal bytes give no finding.
  if (!unwritable.empty()) {
    findings.Add(VerifyFindingKind::IndexDiffers, request.FatName, "", "the repair cannot write it: " + unwritable);
  } else if (!fatNow) {
    findings.Add(VerifyFindingKind::IndexDiffers, request.FatName, "", "is missing");
  } else if (*fatNow != fatExpected) {
    findings.Add(VerifyFindingKind::IndexDiffers, request.FatName, "", FatDifference(fatPath, engine));
  }

  for (size_t slot = 0; slot < engine.Bigs.size() && slot < fat.BigNames.size(); ++slot) {
    if (!engine.Bigs[slot]) continue;
    TfifaBIG& big = *engine.Bigs[slot];
    const std::string bhName = BhFileNameFor(fat.BigNames[slot]);
    // Every open archive's .bh is listed, even a missing one, which counts as a finding here,
    // unlike a loose archive's.
    result.BhFiles.push_back(bhName);
    const std::optional<std::vector<uint8_t>> found = ReadWhole(folder + bhName);
    if (!found) {
      findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", "is missing");
      continue;
    }
    const std::vector<uint8_t> expected = big.OffsetTableBytes();
    if (*found == expected) continue;
    // Records of 8 bytes after a 16-byte header, one per entry.
    size_t differ = 0;
    std::string first;
    for (size_t i = 0; i < big.Entries.size(); ++i) {
      // Record i lies at kBhHeaderSize + 8·i; a record beyond the end of the file on disk counts
      // as differing.
      const size_t at = kBhHeaderSize + i * 8;
      if (at + 8 <= found->size() && std::equal(expected.begin() + long(at), expected.begin() + long(at + 8),
                                                found->begin() + long(at))) {
        continue;
      }
      if (differ++ == 0) first = big.Entries[i].Name;
    }
    std::string text = "does not match " + fat.BigNames[slot];
    // A size mismatch takes over the message; equal sizes with no differing record leave only the
    // header to blame.
    if (found->size() != expected.size()) {
      text += ": it holds " + std::to_string(found->size()) + " bytes where " + std::to_string(expected.size()) +
              " describe the archive";
    } else if (differ > 0) {
      text += ": the records of " + std::to_string(differ) + (differ == 1 ? " entry differ" : " entries differ") +
              " (the first: " + first + ")";
    } else {
      text += ": its header differs";
    }
    findings.Add(VerifyFindingKind::IndexDiffers, bhName, "", text);
  }
}

void VerifyLooseArchives(const VerifyRequest& request, VerifyResult& result, Findings& findings) {
  std::vector<std::string> names;
  // A named archive is checked alone; otherwise every file ending in .big, in any case, is taken.
  if (!request.Archive.empty()) {
    names.push_back(request.Archive);
  } else {
    for (const std::string& name : ListFiles(request.Folder, "*")) {
      if (EndsWithBig(name)) names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    result.Archives.push_back(name);
    const std::string path = request.Folder + name;
    TfifaBIG big(path, "fifa10");
    try {
      big.Open();
    } catch (const Error& e) {
      findings.Add(VerifyFindingKind::ArchiveUnsound, name, "", e.what());
      continue;
    }
    CheckArchive(big, name, findings);
    // An archive whose directory is damaged has already been reported, and its .bh is not
    // compared.
    if (!big.Damage().empty()) continue;
    CheckLooseBh(big, BhFileNameFor(name), BhPathForArchive(path), findings, result);
  }
}

void VerifyKeptRuns(const VerifyRequest& request, VerifyResult& result, Findings& findings) {
  const EntryOwners owners(request.Folder);
  // Every owned entry counts toward Entries, whether or not it still agrees with its run.
  result.KeptRuns = owners.Runs().size();
  std::map<std::string, std::string> unopened;
  for (const EntryNow& entry : CheckOwnedEntries(request.Folder, owners, "", "", &unopened)) {
    ++result.Entries;
    if (!entry.ChangedOutside()) continue;
    const std::string run = "run " + std::to_string(entry.Last().Run->Number);
    // An unreadable entry is filed as ArchiveUnsound rather than ChangedOutside, so it raises the
    // exit code to 1 instead of 2.
    if (!entry.Unreadable.empty()) {
      findings.Add(VerifyFindingKind::ArchiveUnsound, entry.Archive, entry.Name,
                   "cannot be read (" + entry.Unreadable + ") to compare it with what " + run + " left");
      continue;
    }
    findings.Add(VerifyFindingKind::ChangedOutside, entry.Archive, entry.Name,
                 "now " + StateText(entry.Now) + ", " + run + " left " +
                     StateText(entry.Last().Record->Left));
  }
}

}  // namespace

size_t VerifyResult::Count(VerifyFindingKind kind) const {
  return size_t(std::count_if(Findings.begin(), Findings.end(),
                              [kind](const VerifyFinding& finding) { return finding.Kind == kind; }));
}

int VerifyResult::ExitCode() const {
  // Any cut-short run, unsound archive or differing index gives 1, which outranks changed-outside
  // entries (2); notes alone give 0.
  if (Count(VerifyFindingKind::Interrupted) + Count(VerifyFindingKind::ArchiveUnsound) +
          Count(VerifyFindingKind::IndexDiffers) >
      0) {
    return 1;
  }
  return Count(VerifyFindingKind::ChangedOutside) > 0 ? 2 : 0;
}

VerifyResult VerifyFolder(const VerifyRequest& request) {
  VerifyResult result;
  result.Folder = request.Folder;
  Findings findings(result.Findings);
  const bool gameFolder = FileExists(request.Folder + request.FatName) ||
                          (request.Archive.empty() && !ListFiles(request.Folder, "zdata_??.big").empty());
  // Opening an archive would complete or undo a run cut short (recovery
  // writes): that is left to the next changing run, and nothing is read.
  if (HasInterruptedRuns(request.Folder)) {
    findings.Add(VerifyFindingKind::Interrupted, "", "",
                 std::string("a run was cut short here; the next run that changes the folder") +
                     (gameFolder ? ", or kovra -fix," : "") + " completes or undoes it");
    // The result then holds only this finding: no archives, index files or entries are listed.
    return result;
  }
  if (gameFolder) {
    VerifyGameFolder(request, result, findings);
  } else {
    VerifyLooseArchives(request, result, findings);
  }
  // Kept runs are checked for both kinds of folder.
  VerifyKeptRuns(request, result, findings);
  return result;
}

}  // namespace kovra
