#pragma once
// What a run did with the work it was asked for: the files it replaced,
// added, deleted and extracted, and the asked-for pieces it skipped (each
// named by a warning where it was skipped). The driver owns one; the
// interpreter and the engine report into it, and it gives the closing
// summary line and decides between exit codes 0 and 2.
#include <cstdint>
#include <string>
#include <string_view>

namespace kovra {

struct TRunSummary {
  int64_t replaced = 0;
  int64_t added = 0;
  int64_t deleted = 0;
  int64_t extracted = 0;
  // Replacements whose data equalled the entry's bytes: done, nothing written.
  int64_t unchanged = 0;
  int64_t skipped = 0;
  // Entries changed that an earlier kept run had changed and that were
  // still as it left them.
  int64_t overrides = 0;

  // `count` tasks of this operation (opReplace, opAdd, opExtract, opDelete) done.
  void Done(uint8_t operation, int64_t count = 1);
  void Skip(int64_t count = 1) { skipped += count; }
  void Unchanged(int64_t count = 1) { unchanged += count; }
  int64_t DoneCount() const { return replaced + added + deleted + extracted + unchanged; }
  bool Empty() const { return DoneCount() == 0 && skipped == 0; }
  // "Done: 3 replaced, 2 added, 1 deleted, 1 extracted, 1 unchanged; 2
  // skipped (see the warnings above); 2 override earlier runs"; counts of 0
  // are left out, "Done: nothing" when all are.
  // A preview leads with its own words ("Would be done: ").
  std::string Text(std::string_view lead = "Done: ") const;
};

// Reporting into an optional summary, as into an optional eventer.
inline void CountDone(TRunSummary* summary, uint8_t operation, int64_t count = 1) {
  if (summary) summary->Done(operation, count);
}
inline void CountUnchanged(TRunSummary* summary, int64_t count = 1) {
  if (summary) summary->Unchanged(count);
}
inline void CountSkipped(TRunSummary* summary, int64_t count = 1) {
  if (summary) summary->Skip(count);
}

}  // namespace kovra
