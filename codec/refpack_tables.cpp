/*
 * Keeps one process-wide pool of idle search-table sets behind a mutex. LendTables hands out the
 * smallest idle set whose head4 size matches and whose ring is at least the size asked for; when
 * none fits, it allocates a new set. The LentTables deleter puts the set back when the pointer
 * goes. The pool keeps at most PoolLimit sets, and a set returned beyond that is freed. Arrays are
 * allocated without initialising, so a borrower may rely on no contents.
 */
#include "codec/refpack_tables.h"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace kovra::refpack {

namespace {

constexpr size_t kHash3Size = size_t{1} << 12;
constexpr size_t kNearRingSize = 32768;

struct Pool {
  std::mutex mutex;
  std::vector<std::unique_ptr<SearchTables>> idle;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

// At least two, even when hardware_concurrency reports 0 or 1; worked out once, on first use.
size_t PoolLimit() {
  static const size_t limit = std::max(2u, std::thread::hardware_concurrency());
  return limit;
}

}  // namespace

SearchTables::SearchTables(size_t head4Size, size_t ringSize)
    : head4Size(head4Size),
      ringSize(ringSize),
      head4(std::make_unique_for_overwrite<int32_t[]>(head4Size)),
      head3(std::make_unique_for_overwrite<int32_t[]>(kHash3Size)),
      keyCounts(std::make_unique_for_overwrite<uint32_t[]>(65536)),
      links(std::make_unique_for_overwrite<Link[]>(ringSize)),
      near3(std::make_unique_for_overwrite<uint16_t[]>(kNearRingSize)) {}

void ReturnTables::operator()(SearchTables* tables) const {
  std::unique_ptr<SearchTables> owned(tables);
  Pool& pool = ThePool();
  const std::lock_guard lock(pool.mutex);
  // When the pool is full, `owned` frees the set as it goes out of scope.
  if (pool.idle.size() < PoolLimit()) pool.idle.push_back(std::move(owned));
}

LentTables LendTables(size_t head4Size, size_t ringSize) {
  {
    Pool& pool = ThePool();
    const std::lock_guard lock(pool.mutex);
    // The smallest set that is large enough: small inputs keep their small
    // tables cheap to clear.
    auto best = pool.idle.end();
    for (auto it = pool.idle.begin(); it != pool.idle.end(); ++it) {
      if ((*it)->head4Size == head4Size && (*it)->ringSize >= ringSize &&
          (best == pool.idle.end() || (*it)->ringSize < (*best)->ringSize)) {
        best = it;
      }
    }
    if (best != pool.idle.end()) {
      LentTables lent(best->release());
      pool.idle.erase(best);
      return lent;
    }
  }
  // Allocated after the lock is released, so other threads lending or returning tables are not
  // held up while the memory comes.
  return LentTables(std::make_unique<SearchTables>(head4Size, ringSize).release());
}

}  // namespace kovra::refpack
