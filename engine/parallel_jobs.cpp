#include "engine/parallel_jobs.h"

#include <algorithm>
#include <chrono>

namespace kovra {

unsigned DefaultWorkerCount() { return std::max(1u, std::thread::hardware_concurrency()); }

ParallelJobs::ParallelJobs(size_t count, unsigned threads, std::function<void(size_t)> job)
    : job_(std::move(job)), done_(count, false) {
  const size_t workers = std::min<size_t>(std::max(1u, threads), count);
  threads_.reserve(workers);
  for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

ParallelJobs::~ParallelJobs() {
  for (std::thread& thread : threads_) thread.join();
}

void ParallelJobs::Work() {
  for (;;) {
    size_t index;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (next_ >= done_.size()) return;
      index = next_++;
    }
    job_(index);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_[index] = true;
    }
    finished_.notify_all();
  }
}

void ParallelJobs::Wait(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  finished_.wait(lock, [&] { return done_[index]; });
}

bool ParallelJobs::WaitFor(size_t index, double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  return finished_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done_[index]; });
}

}  // namespace kovra
