#pragma once
// The folder locks of one run (platform/folder_lock.h), taken before the run
// reads or mounts anything and held until after its commit. A changing run
// holds its folders exclusively, a reading run shared. Before a run uses a
// folder where another run was cut short, that run is completed or undone
// under the exclusive lock, whatever this run does; a repairing run (-fix)
// finishes even a run whose files cannot all be verified. A lock this
// process already holds is not taken again, so an operation and the engine
// run it starts may both ask for it. Folders are known by what they are
// (platform/filesystem.h FileIdentity), not by the text of their paths.
#include <memory>
#include <string>
#include <vector>

#include "platform/filesystem.h"
#include "platform/folder_lock.h"

namespace kovra {

class Program;

enum class RunAccess {
  Reading,    // -l, -ld, -e, -depackfs, -depackbig
  Changing,   // a script, every changing operation
  Repairing,  // -fix: Changing, and recovery that repairs
  Checking,   // -verify: Reading, but a run cut short is left for the caller to report
};

class RunLocks {
 public:
  // Locks every folder in `folders` (paths ending with a delimiter; "" is the
  // current folder; a folder that does not exist is left out) in the order
  // of their identities, each once however many paths name it, so that two
  // runs never wait for each other and a run never waits for itself. Says once per folder "Waiting for
  // another kovra run to finish with <folder>" when it has to wait, and each
  // recovery step, as notes. Raises Error when a folder cannot be locked or
  // a journal left there cannot be recovered (nothing is changed then).
  RunLocks(Program& program, const std::vector<std::string>& folders, RunAccess access);
  ~RunLocks();
  RunLocks(const RunLocks&) = delete;
  RunLocks& operator=(const RunLocks&) = delete;

 private:
  struct Held;
  void Take(Program& program, const FileIdentity& identity, const std::string& folder, RunAccess access);
  void Release() noexcept;
  std::vector<std::unique_ptr<Held>> held_;
};

// For a run about to commit: raises Error (the run is then undone) when the
// lock file of any of `folders` that this process holds locked was removed
// or replaced since it was taken. Folders it does not hold are left alone.
void CheckLocksStillHeld(const std::vector<std::string>& folders);

// The folder a path lies in: the path itself when it ends with a delimiter,
// else its parent ("" for a bare name, the current folder).
std::string FolderOf(const std::string& path);

}  // namespace kovra
