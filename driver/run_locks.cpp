#include "driver/run_locks.h"

#include <algorithm>
#include <map>

#include "driver/program.h"
#include "platform/filesystem.h"
#include "platform/interruption.h"
#include "platform/native_path.h"
#include "transaction/journal_recovery.h"

namespace kovra {

namespace {

// The locks this process holds, by full folder path; one thread only.
std::map<std::string, FolderLock*>& HeldByThisProcess() {
  static std::map<std::string, FolderLock*> held;
  return held;
}

std::string FullFolder(const std::string& folder) {
  std::string full = FullNativePath(folder.empty() ? CurrentDirectory() : folder);
  if (!full.empty() && full.back() != '/' && full.back() != '\\') full += kPathDelimiter;
  return full;
}

}  // namespace

struct RunLocks::Held {
  std::string folder;
  std::unique_ptr<FolderLock> own;     // taken by this object
  FolderLock* raised = nullptr;        // an outer lock this object made exclusive for a while
};

RunLocks::RunLocks(Program& program, const std::vector<std::string>& folders, RunAccess access) {
  std::vector<std::string> sorted;
  for (const std::string& folder : folders) sorted.push_back(FullFolder(folder));
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

  try {
    for (const std::string& folder : sorted) Take(program, folder, access);
  } catch (...) {
    Release();
    throw;
  }
}

void RunLocks::Take(Program& program, const std::string& folder, RunAccess access) {
  const FolderLockMode wanted = access == RunAccess::Reading ? FolderLockMode::Shared : FolderLockMode::Exclusive;
  {
    // A folder that does not exist yet has nothing to protect or recover.
    if (!DirectoryExists(folder)) return;
    auto onWait = [&] { program.Note("Waiting for another kovra run to finish with " + folder); };
    auto held = std::make_unique<Held>();
    held->folder = folder;
    FolderLock* lock = nullptr;
    auto outer = HeldByThisProcess().find(folder);
    if (outer != HeldByThisProcess().end()) {
      lock = outer->second;
      if (lock->Mode() != wanted && wanted == FolderLockMode::Exclusive) {
        lock->Change(wanted, onWait);
        held->raised = lock;
      }
    } else {
      held->own = std::make_unique<FolderLock>(folder, wanted, onWait);
      lock = held->own.get();
      HeldByThisProcess()[folder] = lock;
    }
    held_.push_back(std::move(held));

    // Recovery, once begun, finishes before a request to stop is looked at.
    DeferInterruptions recoverFirst;
    if (access == RunAccess::Repairing) {
      for (const std::string& line : RepairInterruptedRuns(folder)) program.Note(line);
    } else if (HasInterruptedRuns(folder)) {
      const FolderLockMode mode = lock->Mode();
      lock->Change(FolderLockMode::Exclusive, onWait);
      for (const std::string& line : RecoverInterruptedRuns(folder)) program.Note(line);
      lock->Change(mode, onWait);
    }
  }
}

RunLocks::~RunLocks() { Release(); }

void RunLocks::Release() noexcept {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    Held& held = **it;
    if (held.own) {
      HeldByThisProcess().erase(held.folder);
    } else if (held.raised) {
      try {
        held.raised->Change(FolderLockMode::Shared);
      } catch (...) {
        // Still held exclusively: stricter than needed, never wrong.
      }
    }
  }
  held_.clear();
}

std::string FolderOf(const std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path;
  return ExtractFilePath(path);
}

}  // namespace kovra
