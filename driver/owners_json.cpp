/*
 * Builds the JSON documents for -owners and -history from the same EntryNow, KeptRun and RunState
 * facts the text views use. EntryJson turns one entry into its last run, the earlier runs it
 * overrode, what that run left and what the entry holds now. OwnersDocument collects those objects
 * and counts the entries changed outside. HistoryDocument walks each history entry, takes its
 * counts and state from RunStateOf, and adds the run's changed, created, removed and immediate
 * lists with its history byte count.
 */
#include "driver/owners_json.h"

#include "driver/owners_text.h"

namespace kovra {
namespace {

Json StateJson(const EntryState& state) {
  Json json = Json::object();
  json["present"] = state.Present;
  // An absent entry carries only present:false; size, crc32, compressed and offset appear only
  // when Present is true.
  if (!state.Present) return json;
  json["size"] = state.Size;
  json["crc32"] = CrcText(state.Crc);
  json["compressed"] = state.Compressed;
  json["offset"] = state.Offset;
  return json;
}

Json RunJson(const KeptRun& run) {
  Json json = Json::object();
  json["run"] = run.Number;
  PutSystemText(json, "when", run.When);
  PutSystemText(json, "what_ran", run.WhatRan);
  return json;
}

// What the text calls "same bytes", as a word a program can use as a key.
std::string ActionName(EntryAction action) {
  return action == EntryAction::SameBytes ? std::string("same_bytes") : ActionText(action);
}

// Objects rather than strings, so that a text can carry its "_hex" beside it.
Json TextList(const std::vector<std::string>& texts, const std::string& field) {
  Json list = Json::array();
  for (const std::string& text : texts) {
    Json item = Json::object();
    PutSystemText(item, field, text);
    list.push_back(std::move(item));
  }
  return list;
}

Json EntryJson(const EntryNow& entry) {
  Json json = Json::object();
  PutSystemText(json, "archive", entry.Archive);
  PutEntryName(json, "name", entry.Name);
  const EntryChange& last = entry.Last();
  // The entry's action and "by" come from Last(); the loop below reports the other changes.
  json["action"] = ActionName(last.Record->Action);
  json["by"] = RunJson(*last.Run);
  Json overrode = Json::array();
  // Walks Changes backwards from its end, leaving out the last element, so "overrode" lists the
  // other changes, each as its run plus the action it took; an entry with a single change gets an
  // empty array.
  for (auto it = entry.Changes->rbegin() + 1; it != entry.Changes->rend(); ++it) {
    Json earlier = RunJson(*it->Run);
    earlier["action"] = ActionName(it->Record->Action);
    overrode.push_back(std::move(earlier));
  }
  json["overrode"] = std::move(overrode);
  json["changed_outside"] = entry.ChangedOutside();
  json["left"] = StateJson(last.Record->Left);
  // An unreadable entry carries its reason instead of "now", so a consumer sees exactly one of the
  // two.
  if (!entry.Unreadable.empty()) {
    PutSystemText(json, "unreadable", entry.Unreadable);
  } else {
    json["now"] = StateJson(entry.Now);
  }
  return json;
}

}  // namespace

Json OwnersDocument(const std::string& folder, const std::vector<EntryNow>& entries) {
  Json document = NewJsonDocument("owners");
  PutSystemText(document, "folder", folder);
  Json list = Json::array();
  size_t outside = 0;
  for (const EntryNow& entry : entries) {
    list.push_back(EntryJson(entry));
    // The top-level changed_outside counts the entries with ChangedOutside() true, e.g. 1 of 3
    // entries gives 1.
    outside += entry.ChangedOutside() ? 1 : 0;
  }
  document["entries"] = std::move(list);
  document["changed_outside"] = outside;
  return document;
}

Json HistoryDocument(const std::string& folder, const std::vector<HistoryEntry>& history, const EntryOwners& owners,
                     const std::vector<EntryNow>& entries, const std::map<uint64_t, UninstallCheck>& uninstalls) {
  Json document = NewJsonDocument("history");
  PutSystemText(document, "folder", folder);
  Json runs = Json::array();
  for (const HistoryEntry& entry : history) {
    Json run = Json::object();
    // std::stoull reads the run number from Record and throws std::invalid_argument when Record
    // does not begin with digits; the same number is handed to RunStateOf.
    run["run"] = std::stoull(entry.Record);
    PutSystemText(run, "when", entry.When);
    PutSystemText(run, "what_ran", entry.WhatRan);
    const RunState state = RunStateOf(std::stoull(entry.Record), owners, entries, uninstalls);
    // A run whose RunState has no entries gets no entries, state, overridden_by or uninstall
    // fields, only the file lists below.
    if (state.Entries > 0) {
      Json actions = Json::object();
      // All four actions are written, zero where the run had none, so every run's entries object
      // has the same keys.
      for (EntryAction action : {EntryAction::Added, EntryAction::Replaced, EntryAction::Deleted,
                                 EntryAction::SameBytes}) {
        const auto found = state.Actions.find(action);
        actions[ActionName(action)] = found == state.Actions.end() ? 0 : found->second;
      }
      run["entries"] = std::move(actions);
      // Checked in this order: an uninstall wins over everything, then a run taken out, then
      // overrides; e.g. 3 entries all overridden gives "overridden", 1 of 3 gives "partly
      // overridden", none gives "installed".
      run["state"] = !state.TookOut.empty()           ? "uninstall"
                     : state.UninstalledBy != 0       ? "uninstalled"
                     : state.Overridden == state.Entries ? "overridden"
                     : state.Overridden > 0           ? "partly overridden"
                                                      : "installed";
      if (state.UninstalledBy != 0) run["uninstalled_by"] = state.UninstalledBy;
      if (!state.TookOut.empty()) run["took_out"] = state.TookOut;
      Json by = Json::array();
      for (const auto& [later, count] : state.OverriddenBy) by.push_back({{"run", later}, {"entries", count}});
      run["overridden_by"] = std::move(by);
      run["changed_outside"] = state.Outside;
      // Uninstall is set only for runs found in uninstalls that are neither uninstalls nor taken
      // out, since RunStateOf returns earlier for those; can_uninstall is true when Refusals is
      // empty.
      if (state.Uninstall) {
        run["can_uninstall"] = state.Uninstall->Refusals.empty();
        run["cascade"] = state.Uninstall->Cascade;
        run["cannot_uninstall"] = TextList(state.Uninstall->Refusals, "reason");
      }
    }
    // These lists come from the history entry itself and are written for every run, with or
    // without entries.
    run["changed"] = TextList(entry.Changed, "file");
    run["created"] = TextList(entry.Created, "file");
    run["removed"] = TextList(entry.Removed, "file");
    run["immediate"] = TextList(entry.Immediate, "command");
    run["history_bytes"] = entry.Bytes;
    runs.push_back(std::move(run));
  }
  document["runs"] = std::move(runs);
  return document;
}

}  // namespace kovra
