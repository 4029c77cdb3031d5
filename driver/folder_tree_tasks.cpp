/*
 * Queues an add task on the program's script parser for each file under a folder tree. It leaves
 * out the file named by leaveOut and the program's own bookkeeping files. Each task takes its FSH
 * settings from the parser. A tree that yields no task gives a warning and counts one skip.
 */
#include "driver/folder_tree_tasks.h"

#include "driver/program.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "script/scnparser.h"
#include "transaction/own_files.h"

namespace kovra {

size_t RecordFolderTree(Program& program, const std::string& folder, const std::string& bigId, bool compress,
                        const std::string& leaveOut) {
  scnparser& parser = *program.Parser;
  size_t recorded = 0;
  for (const std::string& relative : ListFileTree(folder)) {
    const std::string path = folder + relative;
    // leaveOut is compared with IsSameFile rather than as text, so an archive being built inside
    // the folder is not added to itself.
    if (IsSameFile(path, leaveOut) || IsOwnBookkeeping(relative)) continue;
    TTask task;
    task.operation = opAdd;
    task.bigName = relative;
    task.fileName = ExtractFileName(path);
    task.fileDir = ExtractFilePath(path);
    task.compress = compress ? 1 : 0;
    task.fshMode = parser.fshMode;
    // substr keeps a shorter hash whole and cuts a longer one to kFshHashLength characters.
    task.fshHash = parser.fshHash.substr(0, kFshHashLength);
    task.bigId = bigId;
    parser.AddTask(task);
    ++recorded;
  }
  if (recorded == 0) {
    program.Warning("File not found: " + folder);
    program.Summary.Skip();
  }
  return recorded;
}

}  // namespace kovra
