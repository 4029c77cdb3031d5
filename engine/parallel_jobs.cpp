/*
 * Runs jobs on a fixed set of worker threads that pull from one deque guarded by one mutex. Add
 * and AddFirst push to the back or the front and wake one worker. The destructor sets closing and
 * joins, and workers leave only once the deque is empty. Marks are flags under the same mutex,
 * with their own condition variable for WaitFor.
 */
#include "engine/parallel_jobs.h"

#include <algorithm>
#include <chrono>
#include <numeric>
#include <system_error>

namespace kovra {

// hardware_concurrency may report 0 when unknown, so the count never drops below one.
unsigned DefaultWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

std::vector<size_t> LargestFirst(const std::vector<uint64_t>& costs) {
  std::vector<size_t> order(costs.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // A stable sort keeps equal costs in index order: costs {5, 9, 5} give {1, 0, 2}.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return costs[a] > costs[b]; });
  return order;
}

// At least one thread is started even when threads is 0. Mark and WaitFor need an index below
// marks.
JobQueue::JobQueue(unsigned threads, size_t marks) : marks_(marks, false) {
  threads_.reserve(std::max(1u, threads));
  for (unsigned i = 0; i < std::max(1u, threads); ++i) {
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      // Fewer threads do the same work.
      if (threads_.empty()) throw;
      break;
    }
  }
}

JobQueue::~JobQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock so that a worker between its predicate check and its wait cannot miss it.
    closing_ = true;
  }
  added_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void JobQueue::Add(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back(std::move(job));
  }
  added_.notify_one();
}

void JobQueue::AddFirst(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_front(std::move(job));
  }
  added_.notify_one();
}

void JobQueue::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_;
      // Wakes on a waiting job or on closing; idle_ counts the threads parked here, which is what
      // Idle reports.
      added_.wait(lock, [this] { return !waiting_.empty() || closing_; });
      --idle_;
      // Closing ends a thread only when nothing waits; a job still running
      // elsewhere runs what it adds on its own thread.
      if (waiting_.empty()) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Runs outside the lock, so a job can call Add or Mark without deadlocking.
    job();
  }
}

unsigned JobQueue::Idle() {
  std::lock_guard<std::mutex> lock(mutex_);
  return idle_;
}

void JobQueue::Mark(size_t index) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    marks_[index] = true;
  }
  // notify_all, because waiters may each wait on a different mark.
  marked_.notify_all();
}

bool JobQueue::WaitFor(size_t index, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Returns at once when the mark is already set, and false only when the time runs out first.
  return marked_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return marks_[index]; });
}

}  // namespace kovra
