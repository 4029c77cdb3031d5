#pragma once
// The game file-system engine: one game folder (the FAT and its archives
// zdata_NN.big, or data0.big .. data7.big for next-generation games) plus the
// loose archives a script named. A run reads as its steps, each in its own
// file: Mount (mount.cpp), MountBigs, ProcessTasks (plan_tasks.cpp, then
// prepare_files.cpp), ApplyTasks (apply_tasks.cpp), CreateFat and
// CreateBhFiles (rebuild_indexes.cpp), Finish; listing and unpacking work on
// a mounted folder (list_and_unpack.cpp).
//
// Everything is reported through Eventer (none: nothing is reported).
// A problem with one task is reported as a warning and the run goes on, and
// so is an archive (of the game or loose) without tasks that cannot be
// opened. A file the run needs and cannot open, read or write (an archive
// with tasks, a source file that is there, the scratch space), or one
// another process holds, is a failure of the whole run: it is reported as
// mkFatal and kept in Failures, and the caller must then abandon the run
// (commit nothing). Only a file that is not there is a skipped task. Only an unreadable FAT raises
// out of Mount. No step ever truncates or
// recreates an archive file that exists, and an archive's file is replaced
// only inside TfifaBIG (one rename per rewrite), the FAT's inside
// TfifaFAT::Save and a .bh file's inside WriteOffsetTable.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/big_archive.h"
#include "archive/big_change_preview.h"
#include "engine/run_summary.h"
#include "engine/task.h"
#include "engine/temp_files.h"
#include "events/eventer.h"
#include "index/fat_file.h"
#include "index/game.h"
#include "transaction/entry_owners.h"

namespace kovra {

// One entry of a game folder's listing, beside its FAT record.
struct TListedEntry {
  size_t Slot = 0;  // the archive's number (zdata_NN.big, dataN.big)
  std::string Name;
  int32_t Size = 0;  // as the FAT would record it
  bool Compressed = false;
  uint64_t Hash = 0;    // of the name, at the FAT's record width
  bool InFat = false;   // a FAT record was found; the Fat fields hold it
  // Found by the entry's place (archive and position), not by its name.
  bool ByPosition = false;
  int64_t FatSize = -1;
  bool FatCompressed = false;
  uint64_t FatHash = 0;
};

// One archive a preview went through (TQVS::ReportTasks), for a document
// of the preview besides its text.
struct TArchivePreviewed {
  std::string Name;                    // as the preview shows it
  std::vector<std::string> Unchanged;  // entries that would keep their bytes
  bool Changed = false;                // Changes holds what would change
  TBigChangePreview Changes;
};

// An entry a previewed run would take over from an earlier kept run.
struct TOverridePreviewed {
  std::string Archive;  // relative to its folder
  std::string Name;
  uint64_t Run = 0;
  std::string WhatRan;
};

// Events a worker thread collects for one task, sent later in task order.
using TaskMessages = std::vector<std::pair<TMessageKind, std::string>>;

class TQVS {
 public:
  // `rootDir` ends with a path delimiter, or is "" for no game folder.
  explicit TQVS(std::string rootDir);
  // Closes the archives without packing any again (Finish does that) and
  // removes every temporary file.
  virtual ~TQVS();
  TQVS(const TQVS&) = delete;
  TQVS& operator=(const TQVS&) = delete;

  // Mounts the game folder; an archive another process holds is a failure.
  // Raises only the FAT's "... is not a valid FAT
  // file" and its file errors (see RebuildUnreadableFat), and the error of a
  // journal left by an interrupted run that cannot be understood. The FAT's
  // own record width decides the width of every name hash of the run; a
  // game whose width differs is warned about.
  virtual void Mount();
  // Opens (or, for create = 1, creates) the loose archives, one slot each.
  void MountBigs(const TBigMountArray& mounts);
  // Plans the tasks into per-archive lists, then loads, hashes and
  // compresses their data. `tasks` is the engine's own working copy.
  void ProcessTasks(TTaskArray tasks);
  // Extractions at once, then one ApplyChanges per archive; an archive that
  // cannot be created or changed is a failure. Every task planned that is
  // not done by then counts as skipped in Summary.
  void ApplyTasks();
  // Rebuilds the FAT from the archives' directories (current generation).
  void CreateFat();
  // CreateFat's records, in Fat->Entries, without writing anything: what
  // -verify compares the FAT with.
  void RebuildFatRecords();
  // Writes a .bh file beside every open game archive; one that cannot be
  // written is a failure.
  void CreateBhFiles();
  // Extracts every entry of every open game archive into `destDir`, its
  // folders made from the entry names when `createPaths`. An entry that
  // cannot be written is left out with a warning and counted as skipped.
  void Unpack(const std::string& destDir, bool decompress, bool createPaths);
  // The entries of the open game archives against the FAT; `all` false
  // keeps only those that differ from it.
  std::vector<TListedEntry> ListEntries(bool all);
  // The listing lines (header first) of ListEntries. Without a FAT (next
  // generation) every entry is listed with the FAT columns as absent ("-1",
  // "???").
  std::vector<std::string> ListFiles(bool all);
  static std::vector<std::string> ListingLines(const std::vector<TListedEntry>& entries);
  // A preview's counterparts of ApplyTasks, of CreateFat and CreateBhFiles,
  // and of Unpack (plan_report.cpp): they say what those steps would do,
  // archive by archive, with the same checks and layout decisions, and
  // count into Summary what they would do and skip. Nothing is written.
  // A batch that an archive would refuse is reported as mkFatal.
  // ReportTasks also keeps what it said in Previewed and PreviewedOverrides.
  void ReportTasks();
  void ReportIndexes(bool fat, bool bh);
  void ReportUnpack(const std::string& destDir);
  // The engine's end: closes every archive, packing again those that came
  // packed. An archive that cannot be closed is a failure; returns false
  // then. Later calls do nothing.
  bool Finish();

  // Writes `bytes` into a new temporary file named "~" + kind + slot + "_" +
  // position and returns it open at position 0, or null after adding
  // "Error creating temporary file: " + reason to `messages` as mkFatal (the
  // run cannot go on without its scratch space). Thread-safe.
  std::unique_ptr<Stream> CreateTempCopy(const std::string& kind, size_t slot,
                                         std::span<const uint8_t> bytes, size_t position, TaskMessages& messages);

  std::string RootDir;
  // Handed to every archive the engine changes (TfifaBIG::FreeSpacePercent).
  uint32_t FreeSpacePercent = 25;
  std::unique_ptr<TfifaFAT> Fat;
  std::vector<std::unique_ptr<TfifaBIG>> Bigs;
  TBigTask BigTasks;
  std::vector<std::unique_ptr<TfifaBIG>> MountedBigs;
  TBigTask MountedBigTasks;
  bool Mounted = false;
  TEventer* Eventer = nullptr;  // not owned
  TRunSummary* Summary = nullptr;  // not owned; none: nothing is counted
  TTempFiles TempFiles;
  TGame Game;
  // The program-wide FAT file name, as taken before a script ran.
  std::string FatFileName = "fifa.fat";
  // Set for the repair: a FAT that is missing or cannot be read is started
  // afresh (the game's record width, archives zdata_00.big .. zdata_99.big)
  // after a warning, for CreateFat to rebuild from the archives. A FAT that
  // another program holds still raises.
  bool RebuildUnreadableFat = false;
  // A folder without its FAT is a new file system (-createfs): it is
  // mounted with an empty FAT, which CreateFat writes as a new file.
  bool NewFileSystem = false;
  // Set for a preview, before MountBigs: an archive a script creates is
  // only taken as empty, and no file is made.
  bool Preview = false;
  // Notes the entries a run takes over from earlier kept runs; off for an
  // uninstall, which gives entries back rather than taking them over.
  bool NoteTakeOvers = true;
  // Threads that prepare files; 0 = one per core. The result is the same
  // for any number.
  unsigned WorkerThreads = 0;
  // The length of the segments that files to compress are cut into, the
  // pieces of work the threads share; 0 = about kRefPackPoolSegment (and
  // none on one thread). The result is the same for any length.
  uint32_t CompressSegmentLength = 0;
  // Why the run cannot be committed, one reason each (each also sent as
  // mkFatal); empty while all is well.
  std::vector<std::string> Failures;
  // A preview's archives and overrides, in the order ReportTasks said them.
  std::vector<TArchivePreviewed> Previewed;
  std::vector<TOverridePreviewed> PreviewedOverrides;

 protected:
  enum class SlotState : uint8_t {
    Missing,      // no file: an archive may be created here
    Open,
    Unavailable,  // its name is unusable: never touched
    Failed,       // exists but failed to open: never touched, and a task for it abandons the run
  };

  void Say(TMessageKind kind, const std::string& text) { Report(Eventer, this, kind, text); }
  void Fail(const std::string& text) {
    Say(mkFatal, text);
    Failures.push_back(text);
  }
  // `current` of `total` units of the step done, the next being `item`.
  void SayProgress(size_t current, size_t total, std::string_view item = {});
  // BigNames[slot] when the FAT has it, else "data<slot>.big".
  std::string SlotName(size_t slot) const;
  bool SlotAvailable(size_t slot) const { return slot < BigState.size() && BigState[slot] != SlotState::Unavailable && BigState[slot] != SlotState::Failed; }
  // Remembers why the archive of `slot` could not be opened; a task for it
  // then abandons the run.
  void MarkFailed(size_t slot, const std::string& reason);
  void ResizeSlots(size_t count);
  // A run in this folder that was cut short is completed or undone before
  // anything is read (transaction/journal_recovery.h); an unreadable journal
  // raises and stops the mount.
  void CompleteInterruptedRuns();
  // The FAT's record width rules; says so when the game's differs.
  void WarnAboutRecordWidth(const TfifaFAT& fat);
  // A loose archive that is one already mounted, by another name (a link,
  // "..", another letter case), is a failure naming both.
  void RefuseSecondNames();
  // Creates and opens the archive of one slot; a failure leaves it Unavailable.
  void OpenSlot(size_t slot, const std::string& path, const std::string& shownName, const std::string& failureName);

  std::vector<SlotState> BigState;
  // Slots whose archive ApplyTasks wrote.
  std::vector<bool> Changed;
  // Why the archive of a Failed slot could not be opened.
  std::vector<std::string> OpenFailures;
  // The FAT records as loaded, kept for slots that cannot be rebuilt.
  TFatEntryAr LoadedFatEntries;

 private:
  // Planning (plan_tasks.cpp).
  void ExpandWildcards(TTaskArray& tasks);
  void AppendMatches(TTaskArray& tasks, const TTask& task, const TfifaBIG& big);
  struct Placement {
    size_t target = 1;  // archive for new files
    size_t count = 0;   // files counted into it
  };
  Placement FindLastFilePosition();
  size_t NextAvailableSlot(size_t from) const;
  void SortGameTask(const TTask& task, Placement& placement);
  void SortLooseTask(const TTask& task);
  bool QueueInSlot(const TTask& task, size_t slot, const char* what);
  int32_t FindMountedBig(const std::string& id) const;
  // A loose archive with the ID `id` was named but could not be opened:
  // the task is a failure of the run. False when there is none.
  bool FailForUnopenedLooseArchive(const TTask& task, const char* what);

  // Preparing (prepare_files.cpp).
  void PrepareFiles();
  void LoadExternalFiles();
  std::string DecideFshHash(const TTask& task, size_t slot, TaskMessages& messages);
  std::string RetrieveHash(size_t slot, int32_t entry, const std::string& bigName, TaskMessages& messages);
  void DropTasksWithoutData();
  // A worker's messages in order; a mkFatal one is a failure of the run.
  void SayTaskMessages(const TaskMessages& messages);

  // Applying (apply_tasks.cpp).
  struct ChangeLists {
    std::vector<int32_t> indexes;
    std::vector<Stream*> streams;  // null: delete
    std::vector<TBigAddition> additions;
    // Replacements with the entry's own bytes: done without writing.
    std::vector<const TTask*> unchanged;
    bool Empty() const { return indexes.empty() && additions.empty(); }
  };
  // Names each unchanged task after `lead` and counts it done.
  void ReportUnchanged(const ChangeLists& changes, const std::string& lead);
  // The checks of an archive's task list before its changes go to it, with
  // their warnings: an addition of a name it holds, a name it lacks, a
  // second change of one entry. A replacement whose data equals the entry's
  // bytes goes to `unchanged` (TTask::sameBytes set). Each extraction found is handed to
  // `extract` (with the entry's index) where it comes in the list.
  ChangeLists SortChanges(TfifaBIG& big, TTaskArray& list, const std::function<void(TTask&, int32_t)>& extract);
  // True when changes were handed to the archive.
  bool ApplyList(TfifaBIG& big, TTaskArray& list, bool loose);
  // The preview of one archive's list (plan_report.cpp).
  void ReportList(TfifaBIG& big, TTaskArray& list, const std::string& shownName);
  bool CreateMissingArchive(size_t slot);
  static void FreeData(TTaskArray& list);

  // Entry records (entry_changes.cpp). The history of a folder, read once
  // per run; null when it cannot be read (said in a note).
  const EntryOwners* OwnersOf(const std::string& folder);
  // One record per change, in the order of `changes` (replacements and
  // deletions, then additions), with the state found; `recordedOnly` reads
  // only entries that a kept run changed (a preview needs no more).
  std::vector<EntryRecord> FoundEntries(TfifaBIG& big, const ChangeLists& changes, bool recordedOnly);
  // One note per entry whose found state is what the last kept run that
  // changed it left, counted in Summary; into `lines` instead when given.
  void NoteOverrides(const TfifaBIG& big, const std::vector<EntryRecord>& records, std::vector<std::string>* lines);
  // After ApplyChanges: the states left, kept for the history record.
  void RecordLeftEntries(TfifaBIG& big, const ChangeLists& changes, std::vector<EntryRecord> records);
  // Hands every folder's records to the running transaction.
  void KeepEntryRecords();
  void Done(uint8_t operation) {
    ++tasksDone_;
    CountDone(Summary, operation);
  }

  // The loose archives that could not be opened: ID and reason.
  std::vector<std::pair<std::string, std::string>> unopenedLoose_;
  std::map<std::string, std::unique_ptr<EntryOwners>> owners_;  // by folder
  std::map<std::string, std::vector<EntryRecord>> entryRecords_;  // by folder
  std::vector<std::string> previewOverrides_;
  bool finished_ = false;
  bool tasksApplied_ = false;
  // Tasks planning was asked to carry out (wildcards expanded), and those done.
  int64_t tasksAsked_ = 0;
  int64_t tasksDone_ = 0;
};

// Next-generation game folders: data0.big .. data7.big, no FAT.
class TNGQVS : public TQVS {
 public:
  using TQVS::TQVS;
  void Mount() override;
};

}  // namespace kovra
