#pragma once
// Jobs on a few threads: a queue that running jobs may add to, with marks
// for the calling thread to wait on; LargestFirst orders jobs so that every
// thread stays busy until the end.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kovra {

// One thread per core; at least one.
unsigned DefaultWorkerCount();

// Runs jobs on a few threads until it is destroyed; a running job may add
// more. Jobs must not raise (they keep their own errors). A job added with
// AddFirst runs before those waiting, one added with Add after them. Marks
// are numbered flags that jobs set when some work of theirs is complete
// (work that may span several jobs) and that other threads wait for.
class JobQueue {
 public:
  JobQueue(unsigned threads, size_t marks);
  // Runs every job added, then ends the threads.
  ~JobQueue();
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  void Add(std::function<void()> job);
  void AddFirst(std::function<void()> job);
  void Mark(size_t index);
  // Waits at most `seconds` for mark `index`; true once it is set.
  bool WaitFor(size_t index, double seconds);
  // How many of the threads wait for a job at this moment: a job may use
  // that many more threads of its own without taking cores from others.
  unsigned Idle();

 private:
  void Work();

  std::deque<std::function<void()>> waiting_;
  std::vector<bool> marks_;
  bool closing_ = false;
  unsigned idle_ = 0;
  std::mutex mutex_;
  std::condition_variable added_;
  std::condition_variable marked_;
  std::vector<std::thread> threads_;
};

// Job numbers ordered by decreasing cost, equal costs in number order.
std::vector<size_t> LargestFirst(const std::vector<uint64_t>& costs);

}  // namespace kovra
