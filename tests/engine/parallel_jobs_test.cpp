/*
 * Checks JobQueue ordering: jobs added with AddFirst run before jobs already waiting, and Mark
 * releases a matching WaitFor. It also checks that LargestFirst orders indexes by descending cost.
 */
#include "engine/parallel_jobs.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <vector>

namespace kovra {
namespace {

TEST(JobQueue, RunsJobsAddedFirstBeforeTheWaitingOnesAndLargestFirstOrdersByCost) {
  // Equal costs keep their input order, so 1 comes before 3, and the zero-cost job comes last.
  EXPECT_EQ(LargestFirst({5, 90, 0, 90, 40}), (std::vector<size_t>{1, 3, 4, 0, 2}));

  std::mutex mutex;
  std::vector<int> ran;
  auto record = [&](int n) {
    std::lock_guard<std::mutex> lock(mutex);
    ran.push_back(n);
  };
  std::promise<void> go;
  std::shared_future<void> ready = go.get_future().share();
  {
    JobQueue queue(1, 1);
    // The first job blocks until go is set, so jobs 1 and 2 are already queued when it adds job 3
    // ahead of them.
    queue.Add([&, ready] {
      ready.wait();
      record(0);
      queue.AddFirst([&] { record(3); });
    });
    queue.Add([&] { record(1); });
    queue.Add([&] {
      record(2);
      queue.Mark(0);
    });
    go.set_value();
    EXPECT_TRUE(queue.WaitFor(0, 60));
  }
  EXPECT_EQ(ran, (std::vector<int>{0, 3, 1, 2}));
}

}  // namespace
}  // namespace kovra
