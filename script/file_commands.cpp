// The file commands -r, -a, -ar, -e and -del: each records tasks for the
// game file-system engine. What can be checked without opening an archive
// (the source files exist, the archive id is known, nothing is recorded
// twice) is checked here; the engine checks the rest.
#include <algorithm>
#include <optional>
#include <string>

#include "archive/name_encoding.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

namespace {

bool IsWriteOperation(uint8_t operation) {
  return operation == opReplace || operation == opAdd || operation == opAddOrReplace;
}

// The folder part of a wildcard archive name, with its final "/" (or the
// placeholder that stands for it): "data/ui/*" gives "data/ui/", "*" gives "".
std::string WildcardNameFolder(const std::string& name) {
  const size_t wildcard = name.find_first_of("*?");
  const std::string before = name.substr(0, wildcard);
  size_t end = before.find_last_of("/\\");
  end = end == std::string::npos ? 0 : end + 1;
  for (const char* placeholder : {"[slash]", "[backslash]"}) {
    const size_t at = before.rfind(placeholder);
    if (at != std::string::npos) end = std::max(end, at + std::char_traits<char>::length(placeholder));
  }
  return before.substr(0, end);
}

}  // namespace

std::optional<size_t> scnparser::FindChange(const std::string& bigName, const std::string& bigId) const {
  for (size_t i = 0; i < tasks.size(); ++i) {
    const TTask& task = tasks[i];
    if (IsWriteOperation(task.operation) && task.bigName == bigName && task.bigId == bigId) return i;
  }
  return std::nullopt;
}

bool scnparser::TaskExists(const std::string& name, uint8_t operation) const {
  if (!IsWriteOperation(operation)) return false;
  return std::any_of(tasks.begin(), tasks.end(),
                     [&](const TTask& task) { return task.operation == operation && task.bigName == name; });
}

void scnparser::AddTask(const TTask& task) {
  // Tasks appended to `tasks` directly have no place of their own.
  taskPlaces_.resize(tasks.size());
  tasks.push_back(task);
  taskPlaces_.push_back(CurrentPlace());
  tasks.back().place = ScriptPlace();
}

bool scnparser::IdKnown(const std::string& bigId) const {
  return !bigId.empty() &&
         std::any_of(mounts.begin(), mounts.end(), [&](const TBigMount& mount) { return mount.bigId == bigId; });
}

bool scnparser::HasTarget(const std::string& bigId) {
  if (!fsRoot.empty() || !bigId.empty()) return true;
  Skip("No file or FS mounted for this operation");
  return false;
}

void scnparser::CommandAddOrReplace(uint8_t operation, const std::string& arguments, int32_t bigNumber) {
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  std::string name = FieldAt(fields, 0);
  const std::string bigId = FieldAt(fields, 2);
  if (!HasTarget(bigId)) return;

  uint8_t compress = 0;
  if (size_t bar = name.find('|'); bar != std::string::npos) {
    const std::string left = TrimText(name.substr(0, bar)), right = TrimText(name.substr(bar + 1));
    Say(mkNote, name + " SPLIT: " + left + "-" + right);
    if (right == "c") {
      name = left;
      compress = 1;
    }
  }
  const std::string source = NormalizePath(FieldAt(fields, 1), false);
  const std::string sourceDir = ExtractFilePath(source);
  if (!bigId.empty() && !IdKnown(bigId)) {
    Skip("Invalid ID: " + bigId);
    return;
  }

  std::vector<std::string> files;
  try {
    // Only "*" and "?" are wildcards: a "[" (as in "[slash]") stands for itself.
    files = ListFiles(sourceDir, ExtractFileName(source));
  } catch (const Error& error) {
    // The folder is there and cannot be read: not a missing source.
    Say(mkFatal, error.what());
    runFailed = true;
    return;
  }
  if (files.empty()) {
    // An empty source is most often a missing comma between the two names.
    if (source.empty()) Skip("File not found: no source file is given for " + name);
    else Skip("File not found: " + source + Here() + NotFoundHint(FieldAt(fields, 1)));
    return;
  }

  for (const std::string& file : files) {
    // A wildcard archive name stands for the source file's own name; a
    // folder part before the wildcard stays ("data/ui/*" stores
    // "data/ui/<file>").
    const std::string candidate = HasWildcards(name) ? WildcardNameFolder(name) + file : name;
    // Tasks hold decoded names, so the duplicate test must compare decoded
    // names too: otherwise a name written with placeholders would never be
    // found, and the engine would add the same entry twice.
    const std::string bigName = DecodeName(candidate);
    if (const std::optional<size_t> earlier = FindChange(bigName, bigId)) {
      const std::string earlierPlace = (*earlier < taskPlaces_.size()) ? taskPlaces_[*earlier] : std::string();
      const std::string place = CurrentPlace();
      Say(mkWarning, bigName + " already has a change in this run" +
                         (earlierPlace.empty() ? "" : " (" + earlierPlace + ")") + "; the later one" +
                         (place.empty() ? "" : " (" + place + ")") + " is skipped");
      CountSkipped(summary);
      continue;
    }
    TTask task;
    task.operation = operation;
    task.bigName = bigName;
    task.fileName = file;
    task.fileDir = sourceDir;
    task.compress = compress;
    task.fshMode = fshMode;
    task.fshHash = fshHash.substr(0, kFshHashLength);
    task.bigNumber = bigNumber;
    task.bigId = bigId;
    AddTask(task);
  }
}

void scnparser::CommandExtract(const std::string& arguments, int32_t bigNumber) {
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  const std::string bigId = FieldAt(fields, 2);
  if (!HasTarget(bigId)) return;
  if (!bigId.empty() && !IdKnown(bigId)) {
    Skip("Invalid ID: " + bigId);
    return;
  }
  // Without an output path the file goes to the current directory under its
  // archive name (a bare delimiter would name the root of the drive).
  const std::string output = FieldAt(fields, 1);
  const std::string path = output.empty() ? NormalizePath(CurrentDirectory(), true) : NormalizePath(output, false);

  TTask task;
  task.operation = opExtract;
  task.decompress = extractDecompress;
  task.createPaths = extractCreatePaths;
  task.bigName = FieldAt(fields, 0);  // as typed: the engine expands its wildcards
  task.fileName = ExtractFileName(path);  // empty for a folder: the entry's name is used
  task.fileDir = ExtractFilePath(path);
  task.compress = 0;
  task.fshMode = fshOff;
  task.bigNumber = bigNumber;
  task.bigId = bigId;
  AddTask(task);
}

void scnparser::CommandDelete(const std::string& arguments, int32_t bigNumber) {
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  const std::string bigId = FieldAt(fields, 1);
  if (!HasTarget(bigId)) return;
  if (!bigId.empty() && !IdKnown(bigId)) {
    Skip("Invalid ID: " + bigId);
    return;
  }
  TTask task;
  task.operation = opDelete;
  task.bigName = FieldAt(fields, 0);
  task.compress = 0;
  task.fshMode = fshOff;
  task.bigNumber = bigNumber;
  task.bigId = bigId;
  AddTask(task);
}

}  // namespace kovra
