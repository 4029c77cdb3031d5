// mountfs names the game file system; mountbig and createbig declare loose
// archives. They only record: the engine opens or creates the archives after
// the run.
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

void scnparser::CommandMountFs(const std::string& arguments) {
  if (!fsRoot.empty()) {
    Say(mkWarning, "FS already mounted");
    return;
  }
  if (arguments.empty()) {
    Say(mkWarning, "mountfs needs the game folder; nothing was mounted");
    return;
  }
  // Whether the folder holds a file system is for the engine to find out;
  // a folder that is not there is named here, with where it was looked for.
  // It stays mounted, so that the tasks that need it are counted as skipped.
  fsRoot = NormalizePath(arguments, true);
  if (!DirectoryExists(fsRoot)) Say(mkWarning, "mountfs: folder " + fsRoot + " not found" + Here() + NotFoundHint(arguments));
}

void scnparser::CommandMountBig(const std::string& arguments, bool create) {
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  const std::string bigId = FieldAt(fields, 1);
  std::string file;
  if (create) {
    file = FullNativePath(FieldAt(fields, 0));
    if (FileExists(file)) {
      Say(mkWarning, file + " already exists");
      return;
    }
  } else {
    file = NormalizePath(FieldAt(fields, 0), false);
    if (!FileExists(file)) {
      Say(mkWarning, "mountbig: " + (file.empty() ? std::string("no archive is named") : file + " not found") + Here() +
                         NotFoundHint(FieldAt(fields, 0)));
      return;
    }
  }

  // An empty id is an id like any other, so two archives without one clash.
  const TBigMount* sameFile = nullptr;
  const TBigMount* sameId = nullptr;
  for (const TBigMount& mount : mounts) {
    if (mount.fileName == file) sameFile = &mount;
    if (mount.bigId == bigId) sameId = &mount;
  }
  if (sameFile) Say(mkWarning, file + " was mounted earlier as " + sameFile->bigId);
  if (sameId) Say(mkWarning, "BigID '" + bigId + "' was used earlier for " + sameId->fileName);
  if (sameFile || sameId) return;
  mounts.push_back({file, bigId, static_cast<uint8_t>(create ? 1 : 0)});
}

}  // namespace kovra
