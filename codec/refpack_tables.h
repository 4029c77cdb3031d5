#pragma once
// The RefPack search's tables, lent from a pool so that encoding many
// segments or files one after another reuses their memory: fresh tables for
// each would cost a page fault for every page the chains touch. Internal to
// codec/.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kovra::refpack {

// Read together while walking the 4-byte chain.
struct Link {
  int32_t prev4;      // previous position with the same 4-byte hash
  uint32_t keyCount;  // running count of this position's two-byte key
};

// Sizes are fixed at first use; the contents are whatever the last user left.
struct SearchTables {
  SearchTables(size_t head4Size, size_t ringSize);

  size_t head4Size;
  size_t ringSize;
  std::unique_ptr<int32_t[]> head4;
  std::unique_ptr<int32_t[]> head3;
  std::unique_ptr<uint32_t[]> keyCounts;  // per two-byte key
  std::unique_ptr<Link[]> links;          // per position modulo the ring
  // Per position modulo the near ring: how far back the previous position
  // with the same 3-byte hash lies.
  std::unique_ptr<uint16_t[]> near3;
};

struct ReturnTables {
  void operator()(SearchTables* tables) const;
};
using LentTables = std::unique_ptr<SearchTables, ReturnTables>;

// Tables of at least these sizes, from the pool when it has some; given back
// to the pool when the pointer goes. The pool keeps a few sets, so that
// memory stays bounded by the threads that encode at once.
LentTables LendTables(size_t head4Size, size_t ringSize);

}  // namespace kovra::refpack
