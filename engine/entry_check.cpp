/*
 * Lists every entry that kept runs changed, filtered by archive and mask, and reads each one's
 * current bytes from its archive so they can be compared with what the last run left. The entries
 * are first gathered from the owners' map and sorted so that those of one archive sit together.
 * The loop then opens each archive once, builds a name-to-index map, and looks the entries up in
 * it. A failed open either raises Error or, when `unopened` is given, is recorded there, and that
 * archive's entries carry the reason in Unreadable.
 */
#include "engine/entry_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <unordered_map>

#include "archive/big_archive.h"
#include "engine/entry_state.h"
#include "platform/error.h"
#include "platform/file_mask.h"
#include "platform/filesystem.h"

namespace kovra {
namespace {

// One archive opened for reading, with the first index of each name.
struct OpenArchive {
  std::unique_ptr<TfifaBIG> big;
  // Filled with try_emplace, so when a name occurs twice in a directory the lowest index wins and
  // later duplicates are never looked at.
  std::unordered_map<std::string, int32_t> indexes;
};

}  // namespace

std::vector<EntryNow> CheckOwnedEntries(const std::string& folder, const EntryOwners& owners,
                                        const std::string& archive, const std::string& mask,
                                        std::map<std::string, std::string>* unopened) {
  std::vector<EntryNow> found;
  for (const auto& [key, changes] : owners.Entries()) {
    if (!archive.empty() && key.first != ArchiveKey(archive)) continue;
    if (!mask.empty() && !MatchesMask(key.second, mask, MaskSyntax::WildcardsOnly)) continue;
    EntryNow entry;
    // key.first is the comparison form of the archive name; the name shown is the one the newest
    // record spelled.
    entry.Archive = changes.back().Record->Archive;
    entry.Name = key.second;
    entry.Changes = &changes;
    found.push_back(std::move(entry));
  }
  std::sort(found.begin(), found.end(), [](const EntryNow& a, const EntryNow& b) {
    if (ArchiveKey(a.Archive) != ArchiveKey(b.Archive)) return ArchiveKey(a.Archive) < ArchiveKey(b.Archive);
    // Within one archive, higher run numbers sort first, and names break ties.
    if (a.Last().Run->Number != b.Last().Run->Number) return a.Last().Run->Number > b.Last().Run->Number;
    return a.Name < b.Name;
  });
  // One archive at a time, in the order sorted: one is open at once.
  OpenArchive open;
  std::string openKey;
  std::string openFailure;
  for (EntryNow& entry : found) {
    if (ArchiveKey(entry.Archive) != openKey) {
      openKey = ArchiveKey(entry.Archive);
      // Assigning a fresh OpenArchive drops the previous archive before the next one opens, so at
      // most one is held at a time.
      open = {};
      openFailure.clear();
      const std::string path = folder + entry.Archive;
      if (FileExists(path)) {
        try {
          open.big = std::make_unique<TfifaBIG>(path, "fifa10");
          open.big->Open();
          for (int32_t i = 0; i < open.big->Count(); ++i) open.indexes.try_emplace(open.big->Entries[size_t(i)].Name, i);
        } catch (const Error& e) {
          // Without `unopened` the caller gets the Error itself; with it, the loop goes on and
          // this archive's entries each get the failure text.
          if (!unopened) throw;
          open.big.reset();
          openFailure = e.what();
          (*unopened)[entry.Archive] = openFailure;
        }
      }
    }
    // A missing archive leaves openFailure empty, so its entries end with an empty Unreadable and
    // a default Now.
    if (!open.big) {
      entry.Unreadable = openFailure;
      continue;
    }
    auto index = open.indexes.find(entry.Name);
    // An entry the archive no longer holds keeps a default Now and an empty Unreadable.
    if (index == open.indexes.end()) continue;
    entry.Unreadable = open.big->UnreadableReason(index->second);
    if (entry.Unreadable.empty()) entry.Now = StoredEntryState(*open.big, index->second);
  }
  return found;
}

}  // namespace kovra
