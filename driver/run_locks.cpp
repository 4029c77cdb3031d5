#include "driver/run_locks.h"

#include <algorithm>
#include <map>

#include "driver/program.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/interruption.h"
#include "platform/native_path.h"
#include "transaction/journal_recovery.h"

namespace kovra {

namespace {

// The locks this process holds, by the folder's identity; one thread only.
std::map<FileIdentity, FolderLock*>& HeldByThisProcess() {
  static std::map<FileIdentity, FolderLock*> held;
  return held;
}

std::string FullFolder(const std::string& folder) {
  std::string full = FullNativePath(folder.empty() ? CurrentDirectory() : folder);
  if (!full.empty() && full.back() != '/' && full.back() != '\\') full += kPathDelimiter;
  return full;
}

}  // namespace

struct RunLocks::Held {
  FileIdentity identity;
  std::unique_ptr<FolderLock> own;     // taken by this object
  FolderLock* raised = nullptr;        // an outer lock this object made exclusive for a while
};

RunLocks::RunLocks(Program& program, const std::vector<std::string>& folders, RunAccess access) {
  // Ordered by what each folder is, not by how it is named: two runs that
  // name the same folders by other paths (a link, "..", another letter case)
  // take them in the same order, and a folder named twice is taken once.
  std::vector<std::pair<FileIdentity, std::string>> named;
  for (const std::string& folder : folders) {
    const std::string full = FullFolder(folder);
    // A folder that does not exist yet has nothing to protect or recover.
    if (!DirectoryExists(full)) continue;
    if (const std::optional<FileIdentity> identity = IdentityOf(full)) named.emplace_back(*identity, full);
  }
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  named.erase(std::unique(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              named.end());

  try {
    for (const auto& [identity, folder] : named) Take(program, identity, folder, access);
  } catch (...) {
    Release();
    throw;
  }
}

void RunLocks::Take(Program& program, const FileIdentity& identity, const std::string& folder, RunAccess access) {
  const FolderLockMode wanted = access == RunAccess::Reading || access == RunAccess::Checking
                                    ? FolderLockMode::Shared
                                    : FolderLockMode::Exclusive;
  auto onWait = [&] { program.Note("Waiting for another kovra run to finish with " + folder); };
  auto held = std::make_unique<Held>();
  held->identity = identity;
  FolderLock* lock = nullptr;
  auto outer = HeldByThisProcess().find(identity);
  if (outer != HeldByThisProcess().end()) {
    lock = outer->second;
    if (lock->Mode() != wanted && wanted == FolderLockMode::Exclusive) {
      lock->Change(wanted, onWait);
      held->raised = lock;
    }
  } else {
    held->own = std::make_unique<FolderLock>(folder, wanted, onWait);
    lock = held->own.get();
    HeldByThisProcess()[identity] = lock;
  }
  held_.push_back(std::move(held));

  // Recovery, once begun, finishes before a request to stop is looked at.
  DeferInterruptions recoverFirst;
  if (access == RunAccess::Checking) return;
  if (access == RunAccess::Repairing) {
    for (const std::string& line : RepairInterruptedRuns(folder)) program.Note(line);
  } else if (HasInterruptedRuns(folder)) {
    const FolderLockMode mode = lock->Mode();
    lock->Change(FolderLockMode::Exclusive, onWait);
    for (const std::string& line : RecoverInterruptedRuns(folder)) program.Note(line);
    lock->Change(mode, onWait);
  }
}

RunLocks::~RunLocks() { Release(); }

void RunLocks::Release() noexcept {
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) {
    Held& held = **it;
    if (held.own) {
      HeldByThisProcess().erase(held.identity);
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

void CheckLocksStillHeld(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    const std::optional<FileIdentity> identity = IdentityOf(folder);
    auto held = identity ? HeldByThisProcess().find(*identity) : HeldByThisProcess().end();
    if (held == HeldByThisProcess().end()) continue;
    if (!held->second->StillInPlace()) {
      throw Error("The lock file " + held->second->Folder() + kFolderLockName +
                  " was removed or replaced during the run, so another run may be at work in the folder; nothing "
                  "was changed");
    }
  }
}

std::string FolderOf(const std::string& path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) return path;
  return ExtractFilePath(path);
}

}  // namespace kovra
