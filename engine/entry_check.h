#pragma once
// The entries kept runs changed, as the archives hold them now: for -owners,
// -history and -verify. Reads the archives' directories and the data of the
// recorded entries only (for their CRC-32), never a whole archive.
#include <map>
#include <string>
#include <vector>

#include "transaction/entry_owners.h"

namespace kovra {

struct EntryNow {
  std::string Archive;  // as the newest record names it
  std::string Name;
  const std::vector<EntryChange>* Changes = nullptr;  // oldest first, never empty
  EntryState Now;
  // Why the bytes now could not be read ("" when they were): the archive
  // cannot be opened, or the entry's data lies outside it.
  std::string Unreadable;

  const EntryChange& Last() const { return Changes->back(); }
  // Its bytes are not what the last run that changed it left.
  bool ChangedOutside() const { return !Unreadable.empty() || !Last().Record->Left.SameBytes(Now); }
};

// Every entry that a kept run of `folder` (ending with a delimiter) changed,
// sorted by archive, then the newest change first, then by name; only
// those of `archive` (its name in the folder, case forgiven; "" for all)
// whose names match `mask` ("" for all). An archive missing now holds no
// entry. Raises Error when an archive that exists cannot be opened; with
// `unopened`, names it there instead (by its name in the newest record,
// with the reason), its entries unread (Unreadable holds the reason).
std::vector<EntryNow> CheckOwnedEntries(const std::string& folder, const EntryOwners& owners,
                                        const std::string& archive = "", const std::string& mask = "",
                                        std::map<std::string, std::string>* unopened = nullptr);

}  // namespace kovra
