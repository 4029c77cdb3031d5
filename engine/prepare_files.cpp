// Preparing files: the sources of replace and add tasks are opened, FSH
// images get their hash text and files are RefPack-compressed where the
// script asked. Source files are never changed: whatever must change is
// worked on in memory and written once into a temporary copy.
//
// Hashes are decided on this thread, in task order (they draw from the
// program's random generator and read the archives); the copying, hashing
// and compressing then run on worker threads, and their messages are sent
// here in task order, so the result does not depend on the number
// of threads.
#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

#include "codec/fsh_file.h"
#include "codec/refpack.h"
#include "codec/refpack_segments.h"
#include "engine/parallel_jobs.h"
#include "engine/qvs.h"
#include "platform/error.h"
#include "platform/file_mask.h"
#include "platform/filesystem.h"
#include "platform/memory_stream.h"
#include "platform/random.h"

namespace kovra {

namespace {

bool LoadsData(const TTask& task) {
  return task.operation == opReplace || task.operation == opAdd || task.operation == opAddOrReplace;
}

std::string Cut(const std::string& hash) { return hash.substr(0, kFshHashLength); }

// A file being compressed in segments: its input, the parses, and the
// segment jobs (and their goings on) not yet finished.
struct SegmentedCompression {
  explicit SegmentedCompression(std::vector<uint8_t> input, uint32_t segmentLength)
      : bytes(std::move(input)), segments(bytes, segmentLength) {}
  std::vector<uint8_t> bytes;
  RefPackSegments segments;
  std::atomic<size_t> pending{0};
};

// The work on one task's data, done by a worker.
struct PrepareJob {
  TTask* task = nullptr;
  size_t slot = 0;
  size_t position = 0;
  bool loose = false;
  bool hash = false;      // store task->fshHash into the image
  bool compress = false;
  TaskMessages hashing;   // sent in the hashing phase
  TaskMessages compressing;
  std::unique_ptr<SegmentedCompression> split;
};

// How far a worker is with compressing one job's data, read by the thread
// that shows it.
struct CompressProgress {
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  // Segments tell their sum from several threads: the largest told stands.
  void Raise(uint64_t value) {
    uint64_t seen = done.load(std::memory_order_relaxed);
    while (seen < value && !done.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
  }
};

// How often the waiting thread looks at the compression of a large file.
constexpr double kProgressInterval = 0.1;

// Sends a TFshFile's warnings into a job's messages.
struct MessageCollector {
  explicit MessageCollector(TaskMessages& messages) {
    eventer.OnEvent = [&messages](const void*, TMessageKind kind, const std::string& text) {
      messages.emplace_back(kind, text);
    };
  }
  TEventer eventer;
};

void StoreHashInto(std::vector<uint8_t>& bytes, const TTask& task, TaskMessages& messages) {
  if (IsRefPackData(bytes)) {
    messages.emplace_back(mkNote, "Decompressing " + task.fileName);
    try {
      bytes = RefPackDecode(bytes);
    } catch (const Error& e) {
      messages.emplace_back(mkWarning, "Error hashing " + task.fileName + ": " + e.what() + TaskPlace(task));
      return;
    }
  }
  messages.emplace_back(mkNote, task.fileName + " hashing: " + task.fshHash);
  MemoryStream image(std::move(bytes));
  MessageCollector collector(messages);
  TFshFile fsh;
  fsh.Eventer = &collector.eventer;
  try {
    fsh.Load(image);
  } catch (const Error& e) {
    messages.emplace_back(mkWarning, "Error hashing " + task.fileName + ": " + e.what() + TaskPlace(task));
  }
  try {
    fsh.StoreHash(task.fshHash, image);
  } catch (const Error& e) {
    messages.emplace_back(mkWarning, "Error hashing " + task.fileName + ": " + e.what() + TaskPlace(task));
  }
  bytes = std::move(image.Bytes());
}

// After hashing the data is never packed (a packed image is unpacked first).
void CompressInto(std::vector<uint8_t>& bytes, const TTask& task, TaskMessages& messages,
                  const RefPackProgress& progress, unsigned threads) {
  if (IsRefPackData(bytes)) {
    messages.emplace_back(mkNote, task.fileName + " is already RefPack-compressed; it is written as it is");
  } else if (bytes.size() >= kRefPackMaxInput) {
    messages.emplace_back(mkWarning, "Cannot compress " + task.fileName + ": " + std::to_string(bytes.size()) +
                                         " bytes is too large for RefPack; it is written uncompressed" + TaskPlace(task));
  } else {
    bytes = RefPackEncode(bytes, progress, threads);
  }
}

// False when compressing would leave the data as it is (already packed, or
// too large for RefPack), after saying so: no copy is made then.
bool CompressionChangesData(Stream& data, const TTask& task, TaskMessages& messages) {
  if (IsRefPackStream(data)) {
    // Packing packed data again gives bytes the games cannot read as the file.
    messages.emplace_back(mkNote, task.fileName + " is already RefPack-compressed; it is written as it is");
    return false;
  }
  if (data.Size() >= kRefPackMaxInput) {
    messages.emplace_back(mkWarning, "Cannot compress " + task.fileName + ": " + std::to_string(data.Size()) +
                                         " bytes is too large for RefPack; it is written uncompressed" + TaskPlace(task));
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<Stream> TQVS::CreateTempCopy(const std::string& kind, size_t slot,
                                             std::span<const uint8_t> bytes, size_t position,
                                             TaskMessages& messages) {
  const std::string name = "~" + kind + std::to_string(slot) + "_" + std::to_string(position);
  try {
    return TempFiles.Create(name, bytes);
  } catch (const Error& e) {
    // The scratch space the run needs failed: the whole run is abandoned.
    messages.emplace_back(mkFatal, std::string("Error creating temporary file: ") + e.what());
    return nullptr;
  }
}

void TQVS::PrepareFiles() {
  Say(mkHeading, "Prepairing files");
  LoadExternalFiles();

  // Hashes, decided in task order on this thread. Their step is shown only
  // when some image gets one.
  Say(mkDetail, "Calculating FSH hashes");
  RandomSeedFromClock();
  bool hashSectionShown = false;
  size_t taskCount = 0;
  for (const TTaskArray& list : BigTasks) taskCount += list.size();
  for (const TTaskArray& list : MountedBigTasks) taskCount += list.size();
  std::vector<PrepareJob> jobs;
  // Game archives' tasks first, then loose archives'; only game archives'
  // images get hashes.
  auto addJobs = [&](TBigTask& lists, bool loose) {
    for (size_t j = 0; j < lists.size(); ++j) {
      for (size_t position = 0; position < lists[j].size(); ++position) {
        TTask& task = lists[j][position];
        SayProgress(jobs.size(), taskCount, task.fileName);
        PrepareJob job;
        job.task = &task;
        job.slot = j;
        job.position = position;
        job.loose = loose;
        if (!loose) {
          task.fshHash = DecideFshHash(task, j, job.hashing);
          job.hash = !task.fshHash.empty() && task.data;
          if (job.hash && !hashSectionShown) {
            hashSectionShown = true;
            Say(mkSection, "fsh_hash");
          }
        }
        job.compress = task.operation != opVoid && task.compress == 1 && task.data;
        jobs.push_back(std::move(job));
      }
    }
  };
  addJobs(BigTasks, false);
  const size_t gameTasks = jobs.size();
  addJobs(MountedBigTasks, true);

  std::vector<CompressProgress> progress(jobs.size());
  // Files to compress are cut into segments, and the segments of all files
  // are jobs in one queue: an idle thread always takes the next segment of
  // the largest file still waiting, so that no core idles while the last
  // file is compressed. A file is written once all its segments are done.
  const unsigned threads = WorkerThreads ? WorkerThreads : DefaultWorkerCount();
  // Files are cut only as finely as it takes to keep every thread busy to
  // the end: each cut costs a window's insertion and memory for its matches
  // until the join, and where whole files, largest first, share out evenly
  // among the threads (a mod of many files) none is cut.
  uint64_t compressBytes = 0;
  for (const PrepareJob& job : jobs) {
    if (job.compress) compressBytes += job.task->data->Size();
  }
  const auto target = static_cast<uint32_t>(
      std::clamp<uint64_t>(compressBytes / (uint64_t{threads} * 2), kRefPackPoolSegment, kRefPackMaxInput));
  auto segmentLength = [this, threads, target](size_t size) -> uint32_t {
    if (CompressSegmentLength) return CompressSegmentLength;
    // On one thread segments would only add work.
    return threads > 1 ? RefPackSegmentLength(size, target) : kRefPackMaxInput;
  };
  std::optional<JobQueue> queue;
  auto writeCopy = [this](PrepareJob& job, std::span<const uint8_t> bytes) {
    const std::string kind = job.hash ? "fsh" : (job.loose ? "bc" : "fsc");
    TaskMessages& copyMessages = job.hash ? job.hashing : job.compressing;
    job.task->data = CreateTempCopy(kind, job.slot, bytes, job.position, copyMessages);
  };
  auto failed = [&jobs](size_t i, const std::exception& e) {
    jobs[i].compressing.emplace_back(mkFatal, "Error preparing " + jobs[i].task->fileName + ": " + e.what() +
                                                  TaskPlace(*jobs[i].task));
    jobs[i].task->data.reset();
  };
  // The last segment job of a file to finish joins the parses and writes it.
  auto segmentDone = [&](size_t i) {
    SegmentedCompression& split = *jobs[i].split;
    if (split.pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    try {
      // Writing a file's parts is short, but with no other job left it
      // would be all that runs: it starts as many threads of its own as
      // the queue has waiting, so their cores are used and no other's.
      const std::vector<uint8_t> packed = split.segments.Write(1 + queue->Idle());
      progress[i].done = progress[i].total.load();
      writeCopy(jobs[i], packed);
    } catch (const std::exception& e) {
      failed(i, e);
    }
    jobs[i].split.reset();
    queue->Mark(i);
  };
  auto segmentJob = [&](size_t i, size_t j) {
    SegmentedCompression& split = *jobs[i].split;
    const RefPackProgress told = [&progress, i](uint64_t done) { progress[i].Raise(done); };
    if (split.segments.Parse(j, &told)) {
      // The previous segment waited for this one's parse: its going on is a
      // job of its own, taken before any other.
      split.pending.fetch_add(1, std::memory_order_relaxed);
      auto goOn = [&split, &segmentDone, i, j] {
        split.segments.Continue(j - 1);
        segmentDone(i);
      };
      try {
        queue->AddFirst(goOn);
      } catch (const std::exception&) {
        goOn();
      }
    }
    segmentDone(i);
  };
  // The work: one read of the source, the changes in memory, one write.
  // True when the job is done; false when its segments were queued.
  auto prepare = [&](size_t i) {
    PrepareJob& job = jobs[i];
    if (!job.hash && !job.compress) return true;
    TTask& task = *job.task;
    TaskMessages& copyMessages = job.hash ? job.hashing : job.compressing;
    if (job.compress) job.compressing.emplace_back(mkDetail, task.fileName);
    if (!job.hash && !CompressionChangesData(*task.data, task, job.compressing)) return true;
    copyMessages.emplace_back(mkNote, "Creating temporary file for " + task.fileName);
    std::vector<uint8_t> bytes;
    try {
      task.data->Seek(0);
      bytes = task.data->ReadToEnd();
    } catch (const Error& e) {
      copyMessages.emplace_back(mkFatal, "Loading " + task.fileName + " failed: " + e.what() + TaskPlace(task));
      task.data.reset();
      return true;
    }
    if (job.hash) StoreHashInto(bytes, task, job.hashing);
    if (job.compress) {
      progress[i].total = bytes.size();
      const uint32_t length = segmentLength(bytes.size());
      if (!IsRefPackData(bytes) && bytes.size() < kRefPackMaxInput && bytes.size() > length) {
        job.split = std::make_unique<SegmentedCompression>(std::move(bytes), length);
        const size_t count = job.split->segments.Count();
        job.split->pending = count;
        // Pushed to the front one by one: the last segment runs first, so
        // that a segment's neighbour is mostly parsed when it ends and its
        // going on continues with the tables it has.
        for (size_t j = 0; j < count; ++j) {
          try {
            queue->AddFirst([&segmentJob, i, j] { segmentJob(i, j); });
          } catch (const std::exception&) {
            segmentJob(i, j);
          }
        }
        return false;
      }
      CompressInto(bytes, task, job.compressing, [&progress, i](uint64_t done) { progress[i].done = done; }, 1);
    }
    writeCopy(job, bytes);
    return true;
  };
  // Nothing may escape a worker thread: a failure leaves the task without data.
  auto work = [&](size_t i) {
    bool done = true;
    try {
      done = prepare(i);
    } catch (const std::exception& e) {
      failed(i, e);
    }
    if (done) queue->Mark(i);
  };
  // Compressing dominates and its time grows with the size: the largest
  // files start first, so that no thread is left with a large one at the end.
  std::vector<uint64_t> costs(jobs.size(), 0);
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (!jobs[i].compress) continue;
    try {
      costs[i] = jobs[i].task->data->Size();
    } catch (const Error&) {
      // The worker meets the same error and reports it.
    }
  }
  queue.emplace(threads, jobs.size());
  // The threads end before the work they run goes, however this returns.
  struct QueueEnd {
    std::optional<JobQueue>& queue;
    ~QueueEnd() { queue.reset(); }
  } queueEnd{queue};
  for (size_t i : LargestFirst(costs)) queue->Add([&work, i] { work(i); });

  SayProgress(jobs.size(), taskCount);

  // The workers' step is named by what they do: compressing when any job
  // compresses, else writing the hashes decided above. The file being
  // compressed shows its bytes as they go.
  if (std::any_of(jobs.begin(), jobs.end(), [](const PrepareJob& job) { return job.compress; })) {
    Say(mkSection, "compress");
  }
  for (size_t i = 0; i < jobs.size(); ++i) {
    SayProgress(i, jobs.size(), jobs[i].task->fileName);
    while (!queue->WaitFor(i, kProgressInterval)) {
      const uint64_t total = progress[i].total;
      if (total > 0 && Eventer) Eventer->ProgressBytes(jobs[i].task->fileName, progress[i].done, total);
    }
    if (i < gameTasks) {
      SayTaskMessages(jobs[i].hashing);
    }
  }
  SayProgress(jobs.size(), jobs.size());
  Say(mkHeading, "Compressing files");
  for (const PrepareJob& job : jobs) {
    SayTaskMessages(job.compressing);
  }
  DropTasksWithoutData();
}

void TQVS::SayTaskMessages(const TaskMessages& messages) {
  for (const auto& [kind, text] : messages) {
    if (kind == mkFatal) Fail(text);
    else Say(kind, text);
  }
}

void TQVS::LoadExternalFiles() {
  Say(mkDetail, "Loading external files");
  Say(mkSection, "load_files");
  size_t total = 0;
  for (const TTaskArray& list : BigTasks) total += list.size();
  for (const TTaskArray& list : MountedBigTasks) total += list.size();
  size_t done = 0;
  auto load = [&](TTaskArray& list) {
    for (TTask& task : list) {
      SayProgress(done++, total, task.fileName);
      if (!LoadsData(task)) continue;
      if (task.storedBytes) {
        task.data = std::make_unique<FoundBytesStream>(task.storedBytes);
        continue;
      }
      Say(mkNote, "Loading " + task.fileName);
      const std::string path = task.fileDir + task.fileName;
      try {
        task.data = std::make_unique<FileStream>(path, OpenMode::Read, Share::DenyWrite);
      } catch (const Error& e) {
        // Only a source that is not there is a skipped task; one that is
        // there and cannot be read ends the run.
        if (FileExists(path)) Fail("Loading " + task.fileName + " failed: " + e.what() + TaskPlace(task));
        else Say(mkWarning, "Loading " + task.fileName + " failed: " + e.what() + TaskPlace(task));
        task.operation = opVoid;
      }
    }
  };
  for (TTaskArray& list : BigTasks) load(list);
  for (TTaskArray& list : MountedBigTasks) load(list);
  SayProgress(done, total);
}

std::string TQVS::DecideFshHash(const TTask& task, size_t slot, TaskMessages& messages) {
  if (task.operation == opVoid || task.fshMode == fshOff || !MatchesMask(task.fileName, "*.fsh")) {
    return task.fshHash;
  }
  const int32_t e = Bigs[slot] ? Bigs[slot]->FindEntry(task.bigName) : -1;
  std::string h;
  switch (task.fshMode) {
    case fshRandomOnly: h = RandomFshHash(); break;
    case fshRetrieveOnly:
      if (e != -1) h = RetrieveHash(slot, e, task.bigName, messages);
      break;
    case fshRetrieveAndRandom: h = e == -1 ? RandomFshHash() : RetrieveHash(slot, e, task.bigName, messages); break;
    case fshGroupRandomOnly: h = task.fshHash; break;
    case fshGroupRetrieveAndRandom:
      h = e == -1 ? task.fshHash : RetrieveHash(slot, e, task.bigName, messages);
      break;
    default: h = task.fshHash; break;
  }
  return Cut(h);
}

std::string TQVS::RetrieveHash(size_t slot, int32_t entry, const std::string& bigName, TaskMessages& messages) {
  std::string h;
  // An archive that cannot be read ends the run (raised); only an entry that
  // is no image goes without a hash.
  std::vector<uint8_t> bytes = Bigs[slot]->ReadEntry(entry);
  try {
    MemoryStream image(std::move(bytes));
    TFshFile fsh;
    fsh.Load(image);
    if (!fsh.Hashes.empty()) h = fsh.Hashes.front();
  } catch (const Error& e) {
    // The archive's file is not a readable image: no hash is found for it.
    messages.emplace_back(mkWarning, "Cannot retrieve the hash of " + bigName + " from " + Bigs[slot]->FileName +
                                         ": " + e.what());
    return {};
  }
  messages.emplace_back(mkNote, bigName + ": hash retrieved " + h);
  return h;
}

void TQVS::DropTasksWithoutData() {
  auto drop = [this](TTaskArray& list) {
    for (TTask& task : list) {
      if ((task.operation == opReplace || task.operation == opAdd) && !task.data) {
        // Without data a replacement would become a deletion.
        Say(mkWarning, "Skipping " + task.bigName + ": its data could not be prepared" + TaskPlace(task));
        task.operation = opVoid;
      }
    }
  };
  for (TTaskArray& list : BigTasks) drop(list);
  for (TTaskArray& list : MountedBigTasks) drop(list);
}

}  // namespace kovra
