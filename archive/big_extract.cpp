// Extracting entries to files.
#include <optional>

#include "archive/big_archive.h"
#include "codec/refpack.h"
#include "events/byte_progress.h"
#include "platform/error.h"
#include "platform/filesystem.h"

namespace kovra {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsDotName(const std::string& part) { return part.empty() || part == "." || part == ".."; }

// The name's folders and file name, or nothing when the name could reach
// outside the destination folder: absolute, with a drive prefix, or with an
// empty, "." or ".." component.
std::optional<std::vector<std::string>> SafeComponents(const std::string& name) {
  // A ':' as the second character is a drive prefix such as "C:x", refused before any splitting.
  if (name.size() >= 2 && name[1] == ':') return std::nullopt;
  // Starting with one empty part makes a leading separator produce an empty first component, so
  // "/a" is refused as absolute. "a//b" and a trailing "a/" are refused the same way.
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (IsSeparator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  for (const std::string& part : parts) {
    if (IsDotName(part)) return std::nullopt;
  }
  return parts;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;  // the current directory, not the root
  return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

}  // namespace

bool TfifaBIG::ExtractEntry(int32_t index, const std::string& destDir, const std::string& outName,
                            bool decompress, bool createPaths) {
  // Only refusals turn into a warning and false. Errors from ExtractOrRefuse still raise.
  std::string refused = ExtractOrRefuse(index, destDir, outName, decompress, createPaths);
  if (refused.empty()) return true;
  std::string name = outName.empty() ? Entries[static_cast<size_t>(index)].Name : outName;
  Report(Eventer, this, mkWarning, "Skipping " + name + " from " + FileName + ": " + refused);
  return false;
}

std::string TfifaBIG::ExtractOrRefuse(int32_t index, const std::string& destDir, const std::string& outName,
                                      bool decompress, bool createPaths) {
  // A bad index or data outside the file raises here, before any folder or file is created.
  CheckReadable(index);
  const TBigEntry& entry = Entries[static_cast<size_t>(index)];
  std::string name = outName.empty() ? entry.Name : outName;

  std::string relative;
  if (createPaths) {
    auto parts = SafeComponents(name);
    if (!parts) return "its name leaves the destination folder";
    std::string folders;
    // The folders are rejoined with "\"; the last part is the file name.
    for (size_t i = 0; i + 1 < parts->size(); ++i) folders += (i ? "\\" : "") + (*parts)[i];
    if (!folders.empty()) CreateDirectories(JoinPath(destDir, folders));
    relative = folders.empty() ? parts->back() : folders + "\\" + parts->back();
  } else {
    relative = EncodeName(name);
    // The flat-encoded name is refused when it is empty, "." or "..".
    if (IsDotName(relative)) return "its name is not a file name";
  }

  std::string target = JoinPath(destDir, relative);
  // An existing target is made writable so it can be truncated.
  if (FileExists(target)) ClearReadOnly(target);
  {
    // The output closes at the end of this block, before DecompressFile works on the file.
    FileStream out(target, OpenMode::CreateTruncate, Share::DenyWrite);
    // An entry with offset 0 or size 0 gives an empty file with nothing copied.
    if (entry.Offset != 0 && entry.Size != 0) out.CopyRange(*Stream, entry.Offset, 0, entry.Size);
  }
  if (decompress && IsRefPackFile(target)) DecompressFile(target);
  return {};
}

std::vector<TfifaBIG::TSkippedEntry> TfifaBIG::ExtractAll(const std::string& destDir, bool decompress,
                                                          bool createPaths) {
  std::vector<TSkippedEntry> skipped;
  uint64_t total = 0;
  // Every entry's size goes into the total, and progress adds each one even when skipped, so it
  // reaches the total at the end.
  for (const TBigEntry& entry : Entries) total += entry.Size;
  ByteProgress progress(Eventer, FileName, total);
  for (size_t i = 0; i < Entries.size(); ++i) {
    std::string reason;
    try {
      // An Error, such as a name the file system refuses, becomes a skip reason. Other exception
      // types still propagate and end the loop.
      reason = ExtractOrRefuse(static_cast<int32_t>(i), destDir, "", decompress, createPaths);
    } catch (const Error& e) {
      reason = e.what();
    }
    if (!reason.empty()) skipped.push_back({Entries[i].Name, reason});
    progress.Add(Entries[i].Size);
  }
  return skipped;
}

}  // namespace kovra
