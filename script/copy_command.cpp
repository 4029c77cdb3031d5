// copy: copies files or folders the moment its line runs.
#include "platform/copy_files.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

void scnparser::CommandCopy(const std::string& arguments) {
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  const std::string source = NormalizePath(FieldAt(fields, 0), false);
  const std::string written = FieldAt(fields, 1);
  // A destination written with a final delimiter is a folder even before
  // it exists; without this a single file would be copied to that name.
  const bool folder = !written.empty() && (written.back() == '\\' || written.back() == '/');
  std::string target = NormalizePath(written, folder);
  if (HasWildcards(target)) target = ExtractFilePath(target);
  if (source.empty() || target.empty()) {
    // An empty variable would otherwise make the copy vanish unnoticed.
    Say(mkWarning, "Copying failed: " + std::string(source.empty() ? "no source" : "no destination") + " is named");
    return;
  }
  Say(mkDetail, "Copying " + source + " to " + target);

  const std::string targetFolder = ExtractFilePath(target);
  if (!DirectoryExists(targetFolder)) {
    Say(mkNote, targetFolder + " does not exist. Creating...");
    try {
      CreateDirectories(targetFolder);
    } catch (const Error&) {
      // The copy says what went wrong.
    }
  }
  try {
    CopyFiles(source, target);
    Say(mkNote, "Copying successed");
  } catch (const Error& e) {
    Say(mkWarning, std::string("Copying failed: ") + e.what());
  }
}

}  // namespace kovra
