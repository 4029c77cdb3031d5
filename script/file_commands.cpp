// The file commands -r, -a, -ar, -e and -del: each records tasks for the
// game file-system engine. What can be checked without opening an archive
// (the source files exist, the archive id is known, nothing is recorded
// twice) is checked here; the engine checks the rest.
#include <algorithm>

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

}  // namespace

bool scnparser::TaskExists(const std::string& name, uint8_t operation) const {
  if (!IsWriteOperation(operation)) return false;
  return std::any_of(tasks.begin(), tasks.end(),
                     [&](const TTask& task) { return task.operation == operation && task.bigName == name; });
}

bool scnparser::IdKnown(const std::string& bigId) const {
  return !bigId.empty() &&
         std::any_of(mounts.begin(), mounts.end(), [&](const TBigMount& mount) { return mount.bigId == bigId; });
}

bool scnparser::HasTarget(const std::string& bigId) {
  if (!fsRoot.empty() || !bigId.empty()) return true;
  Say(mkWarning, "No file or FS mounted for this operation");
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
    Say(mkWarning, "Invalid ID: " + bigId);
    return;
  }

  std::vector<std::string> files;
  try {
    // Only "*" and "?" are wildcards: a "[" (as in "[slash]") stands for itself.
    files = ListFiles(sourceDir, ExtractFileName(source));
  } catch (const Error& error) {
    Say(mkWarning, error.what());
    return;
  }
  if (files.empty()) {
    // An empty source is most often a missing comma between the two names.
    Say(mkWarning, "File not found: " + (source.empty() ? "no source file is given for " + name : source));
    return;
  }

  const size_t recordedBefore = tasks.size();
  for (const std::string& file : files) {
    // A wildcard archive name stands for the source file's own name.
    const std::string candidate = HasWildcards(name) ? file : name;
    // Tasks hold decoded names, so the duplicate test must compare decoded
    // names too: otherwise a name written with placeholders would never be
    // found, and the engine would add the same entry twice.
    const std::string bigName = DecodeName(candidate);
    if (TaskExists(bigName, operation)) {
      Say(mkWarning, "Operation for " + candidate + " was already defined");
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
  if (tasks.size() == recordedBefore) Say(mkWarning, "File not found: " + source);
}

void scnparser::CommandExtract(const std::string& arguments, int32_t bigNumber) {
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  const std::string bigId = FieldAt(fields, 2);
  if (!HasTarget(bigId)) return;
  if (!bigId.empty() && !IdKnown(bigId)) {
    Say(mkWarning, "Invalid ID: " + bigId);
    return;
  }
  // Without an output path the file goes to the current directory under its
  // archive name (a bare delimiter would name the root of the drive).
  const std::string output = FieldAt(fields, 1);
  const std::string path = output.empty() ? NormalizePath(CurrentDirectory(), true) : NormalizePath(output, false);

  TTask task;
  task.operation = opExtract;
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
    Say(mkWarning, "Invalid ID: " + bigId);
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
