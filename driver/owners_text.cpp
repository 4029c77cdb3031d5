/*
 * Turns EntryNow and KeptRun facts into the lines people read for -owners, -verify and -history.
 * OwnersLines groups entries under archive headings and shows each entry's last run, the runs it
 * overrode and any outside change, while OwnersSummary gives the one-line count. RunStateOf works
 * out what one run did and where its entries stand now; RunStateLines renders that RunState and
 * adds the cannot-be-uninstalled line from an UninstallCheck. The JSON writers call RunStateOf
 * too, so both views share its counts.
 */
#include "driver/owners_text.h"

#include <cstdio>
#include <map>

#include "engine/uninstall_plan.h"

namespace kovra {
namespace {

std::string Count(size_t count, const char* one, const char* many) {
  // Count(1, "entry", "entries") gives "1 entry" and Count(2, ...) gives "2 entries"; zero takes
  // the plural.
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string NumberList(const std::vector<uint64_t>& numbers) {
  std::string text;
  // {4, 5, 7} gives "4, 5, 7"; an empty vector gives "".
  for (uint64_t number : numbers) text += (text.empty() ? "" : ", ") + std::to_string(number);
  return text;
}

// "cannot be uninstalled, nor with -cascade (which takes out run 5 too):
// <the first reason>; 2 more reasons, which -uninstall names".
std::string CannotUninstallText(const UninstallCheck& check) {
  std::string text = "cannot be uninstalled";
  // The cascade clause appears only when Cascade names runs; one run reads "run 5", more read
  // "runs 5, 6".
  if (!check.Cascade.empty()) {
    text += ", nor with -cascade (which takes out run" + std::string(check.Cascade.size() == 1 ? " " : "s ") +
            NumberList(check.Cascade) + " too)";
  }
  // front() is read unconditionally, so Refusals must not be empty; RunStateLines calls this only
  // after checking that.
  text += ": " + check.Refusals.front();
  if (check.Refusals.size() > 1) {
    // With three refusals the first is quoted, followed by "; 2 more reasons, which -uninstall
    // names".
    text += "; " + Count(check.Refusals.size() - 1, "more reason", "more reasons") + ", which -uninstall names";
  }
  return text;
}

std::string FolderText(const std::string& folder) { return folder.empty() ? std::string("the current folder") : folder; }

}  // namespace

std::string RunText(const KeptRun& run) {
  return "run " + std::to_string(run.Number) + " (" + run.When + ", " + run.WhatRan + ")";
}

std::string OutsideText(const EntryNow& entry) {
  // An unreadable entry shows its reason in place of the current state.
  const std::string now = entry.Unreadable.empty() ? StateText(entry.Now) : "cannot be read (" + entry.Unreadable + ")";
  return "changed outside kovra: now " + now + ", run " + std::to_string(entry.Last().Run->Number) + " left " +
         StateText(entry.Last().Record->Left);
}

std::vector<std::string> OwnersLines(const std::vector<EntryNow>& entries, const EntryOwners* owners) {
  std::vector<std::string> lines;
  std::string archive;
  for (const EntryNow& entry : entries) {
    // A heading opens whenever the archive differs from the previous entry's, so entries of one
    // archive share a heading only when adjacent; the lines.empty() test gives the first entry a
    // heading even when its archive equals the initial empty string.
    if (lines.empty() || entry.Archive != archive) {
      archive = entry.Archive;
      lines.push_back(archive);
    }
    const EntryChange& last = entry.Last();
    lines.push_back("    " + entry.Name + ": " + ActionText(last.Record->Action) + " by " + RunText(*last.Run) +
                    (last.Run->TookOut.empty() ? "" : ", an uninstall"));
    if (entry.Changes->size() > 1) {
      std::string earlier;
      // The same reverse walk as the JSON view: Changes from its end, last element left out.
      for (auto it = entry.Changes->rbegin() + 1; it != entry.Changes->rend(); ++it) {
        // Without owners no "uninstalled by" note is added.
        const KeptRun* by = owners ? owners->UninstalledBy(it->Run->Number) : nullptr;
        earlier += (earlier.empty() ? "" : ", ") + std::string("run ") + std::to_string(it->Run->Number) + " (" +
                   ActionText(it->Record->Action) +
                   (by ? ", uninstalled by run " + std::to_string(by->Number) : std::string()) + ")";
      }
      lines.push_back("        overrode " + earlier);
    }
    if (entry.ChangedOutside()) lines.push_back("        " + OutsideText(entry));
  }
  return lines;
}

std::string OwnersSummary(const std::string& folder, const std::vector<EntryNow>& entries) {
  // No entries gives a sentence of its own instead of "0 entries".
  if (entries.empty()) return "No entry of " + FolderText(folder) + " was changed by a kept run";
  size_t outside = 0;
  for (const EntryNow& entry : entries) outside += entry.ChangedOutside() ? 1 : 0;
  return std::to_string(entries.size()) + (entries.size() == 1 ? " entry" : " entries") + " of " +
         FolderText(folder) + " changed by kept runs; " + std::to_string(outside) + " changed outside kovra";
}

RunState RunStateOf(uint64_t number, const EntryOwners& owners, const std::vector<EntryNow>& entries,
                    const std::map<uint64_t, UninstallCheck>& uninstalls) {
  const KeptRun* run = nullptr;
  // There is no break, so if several runs share a number, the last one found is used.
  for (const KeptRun& each : owners.Runs()) {
    if (each.Number == number) run = &each;
  }
  RunState state;
  // An unknown number or a run with no entries returns the default state, Entries 0, which callers
  // take as nothing to show.
  if (!run || run->Entries.empty()) return state;
  state.Entries = run->Entries.size();
  for (const EntryRecord& record : run->Entries) ++state.Actions[record.Action];
  state.TookOut = run->TookOut;
  // An uninstall run stops here, with only Entries, Actions and TookOut filled.
  if (!run->TookOut.empty()) return state;
  if (const KeptRun* by = owners.UninstalledBy(number)) {
    state.UninstalledBy = by->Number;
    return state;
  }
  // Only a run that is neither an uninstall nor taken out gets its UninstallCheck, and only if
  // uninstalls holds one.
  if (const auto check = uninstalls.find(number); check != uninstalls.end()) state.Uninstall = &check->second;
  for (const EntryNow& entry : entries) {
    // An uninstall and the runs it took out cancel out: the entry is held by
    // the last run still in.
    const EntryChange* holder = nullptr;
    // holder ends as the latest change in Changes whose run CanUninstall accepts, or null when
    // there is none.
    for (const EntryChange& change : *entry.Changes) {
      if (CanUninstall(owners, *change.Run)) holder = &change;
    }
    for (const EntryChange& change : *entry.Changes) {
      if (change.Run != run) continue;
      // Each change by this run counts once: overridden when the holder is another run, keyed by
      // that run's number; otherwise outside when the entry is unreadable or its bytes differ from
      // what the change left. E.g. holder run 7 on two entries gives OverriddenBy{7:2} and
      // Overridden 2.
      if (holder && holder->Run != run) {
        ++state.OverriddenBy[holder->Run->Number];
        ++state.Overridden;
      } else if (!entry.Unreadable.empty() || !change.Record->Left.SameBytes(entry.Now)) {
        ++state.Outside;
      }
    }
  }
  return state;
}

std::vector<std::string> RunStateLines(uint64_t number, const EntryOwners& owners,
                                       const std::vector<EntryNow>& entries,
                                       const std::map<uint64_t, UninstallCheck>& uninstalls) {
  const RunState run = RunStateOf(number, owners, entries, uninstalls);
  // Entries 0 yields no lines at all.
  if (run.Entries == 0) return {};
  std::string did;
  for (const auto& [action, count] : run.Actions) {
    // Actions is a map, so the words follow EntryAction's order, e.g. "2 added, 1 replaced".
    did += (did.empty() ? "" : ", ") + std::to_string(count) + " " + ActionText(action);
  }
  if (!run.TookOut.empty()) {
    return {"    entries: " + did + "; uninstalled run" + (run.TookOut.size() == 1 ? " " : "s ") +
            NumberList(run.TookOut)};
  }
  if (run.UninstalledBy != 0) return {"    entries: " + did, "    state: uninstalled by run " + std::to_string(run.UninstalledBy)};
  std::vector<std::string> states;
  if (!run.OverriddenBy.empty()) {
    std::string by;
    for (const auto& [later, count] : run.OverriddenBy) {
      by += (by.empty() ? "" : ", ") + std::string("run ") + std::to_string(later) + " (" +
            Count(count, "entry", "entries") + ")";
    }
    // When every entry is overridden this reads "overridden by"; when only some are, "partly
    // overridden by".
    states.push_back((run.Overridden == run.Entries ? "overridden by " : "partly overridden by ") + by);
  }
  if (run.Outside > 0) states.push_back("changed outside kovra (" + Count(run.Outside, "entry", "entries") + ")");
  std::string state;
  for (const std::string& each : states) state += (state.empty() ? "" : "; ") + each;
  std::vector<std::string> lines{"    entries: " + did,
                                 "    state: " + (state.empty() ? std::string("installed") : state)};
  if (run.Uninstall && !run.Uninstall->Refusals.empty()) lines.push_back("    " + CannotUninstallText(*run.Uninstall));
  return lines;
}

}  // namespace kovra
