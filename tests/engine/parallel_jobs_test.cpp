#include "engine/parallel_jobs.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace kovra {
namespace {

TEST(ParallelJobs, StartsTheLargestFirstAndStillHandsResultsOutByNumber) {
  const std::vector<uint64_t> costs = {5, 90, 0, 90, 40};
  const std::vector<size_t> order = LargestFirst(costs);
  EXPECT_EQ(order, (std::vector<size_t>{1, 3, 4, 0, 2}));

  std::mutex mutex;
  std::vector<size_t> started;
  std::vector<int> results(costs.size(), 0);
  {
    ParallelJobs pool(costs.size(), 1, [&](size_t i) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        started.push_back(i);
      }
      results[i] = static_cast<int>(i) + 1;
    }, order);
    for (size_t i = 0; i < costs.size(); ++i) {
      pool.Wait(i);
      EXPECT_EQ(results[i], static_cast<int>(i) + 1);
    }
  }
  EXPECT_EQ(started, order);
}

}  // namespace
}  // namespace kovra
