// The parallel RefPack encoding. The match found at a position depends only
// on the input and the position, so greedy parses started at different
// positions follow each other once they land on a common position (one is a
// literal or a match start in both). The input is cut into segments; each
// worker fills its own chains from a window before its segment's start and
// parses from there to the next segment's start. Then each goes on until its
// parse lands on a position that the parse of the segment it is in visited;
// from there on the later parse is the same. The matches are joined at those
// positions and written in one pass, since literal runs depend on the whole
// parse.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "codec/refpack_search.h"
#include "codec/refpack_segments.h"
#include "platform/error.h"

namespace kovra {

namespace {

using refpack::Searcher;
using refpack::Writer;
using refpack::kWindow;

struct ParsedMatch {
  uint32_t position;
  uint32_t length;
  uint32_t distance;
};

struct SegmentParse {
  uint32_t start = 0;
  uint32_t limit = 0;    // the next segment's start, or the size
  uint32_t reached = 0;  // the first position at or past limit the parse landed on
  uint32_t joined = 0;   // where it meets a later segment's parse, or the size
  std::vector<ParsedMatch> own;     // matches before reached; read by other workers after the first phase
  std::vector<ParsedMatch> onward;  // matches from reached to joined
};

// Holds the workers between the two phases until each has arrived or been
// let off (a thread that could not be started).
class Rendezvous {
 public:
  explicit Rendezvous(size_t count) : waiting_(count) {}
  void ArriveAndWait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) {
      all_.notify_all();
      return;
    }
    all_.wait(lock, [this] { return waiting_ == 0; });
  }
  void LetOff() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--waiting_ == 0) all_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_;
  size_t waiting_;
};

class SegmentedEncoding {
 public:
  SegmentedEncoding(std::span<const uint8_t> data, uint32_t segmentLength, const RefPackProgress* progress)
      : data_(data), size_(static_cast<uint32_t>(data.size())), progress_(progress) {
    for (uint32_t start = 0; start < size_; start += std::min(segmentLength, size_ - start)) {
      SegmentParse segment;
      segment.start = start;
      segment.limit = size_ - start > segmentLength ? start + segmentLength : size_;
      segments_.push_back(std::move(segment));
    }
  }

  std::vector<uint8_t> Run() {
    const size_t count = segments_.size();
    if (count <= 1) return refpack::EncodeOnOneThread(data_, progress_);
    Rendezvous rendezvous(count);
    failures_.assign(count, nullptr);
    bool threadsMissing = false;
    {
      std::vector<std::thread> threads;
      struct Joiner {
        std::vector<std::thread>& threads;
        ~Joiner() {
          for (std::thread& thread : threads) thread.join();
        }
      } joiner{threads};
      threads.reserve(count - 1);
      for (size_t j = 1; j < count; ++j) {
        try {
          threads.emplace_back([this, j, &rendezvous] { Work(j, rendezvous); });
        } catch (const std::system_error&) {
          for (size_t k = j; k < count; ++k) rendezvous.LetOff();
          failed_ = true;
          threadsMissing = true;
          break;
        }
      }
      Work(0, rendezvous);
    }
    if (threadsMissing) return refpack::EncodeOnOneThread(data_, progress_);
    for (const std::exception_ptr& failure : failures_) {
      if (failure) std::rethrow_exception(failure);
    }
    std::vector<uint8_t> packed = Write();
    if (progress_) (*progress_)(size_);
    return packed;
  }

 private:
  void Work(size_t j, Rendezvous& rendezvous) {
    std::unique_ptr<Searcher> searcher;
    try {
      const uint32_t start = segments_[j].start;
      searcher = std::make_unique<Searcher>(data_, start > kWindow ? start - kWindow : 0);
      ParseOwn(*searcher, j);
    } catch (...) {
      failures_[j] = std::current_exception();
      failed_ = true;
    }
    rendezvous.ArriveAndWait();
    if (failed_) return;
    try {
      ParseOn(*searcher, segments_[j]);
    } catch (...) {
      failures_[j] = std::current_exception();
    }
  }

  [[gnu::always_inline]] static uint32_t Step(Searcher& searcher, uint32_t i, std::vector<ParsedMatch>& matches) {
    uint32_t length = 0, distance = 0;
    searcher.Find(i, length, distance);
    if (length == 0) return i + 1;
    matches.push_back({i, length, distance});
    return i + length;
  }

  // The first phase; the first segment's worker (the calling thread) tells
  // the progress of all. The matches gather in a vector of the worker's own:
  // the segments' records share cache lines.
  void ParseOwn(Searcher& searcher, size_t j) {
    SegmentParse& segment = segments_[j];
    std::vector<ParsedMatch> matches;
    // Room for a match every 8 bytes, more than text needs: pages never
    // written are never touched, and growing would copy the matches.
    matches.reserve((segment.limit - segment.start) / 8);
    uint32_t i = segment.start;
    while (i < segment.limit) {
      const uint32_t from = i;
      const uint32_t blockEnd = std::min(segment.limit, i + kRefPackProgressBlock);
      while (i < blockEnd) i = Step(searcher, i, matches);
      const uint64_t parsed = parsed_ += i - from;
      if (j == 0 && progress_) (*progress_)(std::min<uint64_t>(parsed, size_));
    }
    segment.own = std::move(matches);
    segment.reached = i;
  }

  // The second phase: on until a position the later segment's parse also
  // visited, that is one not strictly inside one of its matches.
  void ParseOn(Searcher& searcher, SegmentParse& segment) {
    uint32_t i = segment.reached;
    size_t other = static_cast<size_t>(&segment - segments_.data());
    size_t next = 0;  // the other parse's first match not wholly before i
    std::vector<ParsedMatch> onward;
    while (i < size_) {
      while (other + 1 < segments_.size() && segments_[other + 1].start <= i) {
        ++other;
        next = 0;
      }
      const std::vector<ParsedMatch>& matches = segments_[other].own;
      while (next < matches.size() && matches[next].position + matches[next].length <= i) ++next;
      if (next == matches.size() || matches[next].position >= i) break;
      i = Step(searcher, i, onward);
    }
    segment.onward = std::move(onward);
    segment.joined = i;
  }

  std::vector<uint8_t> Write() const {
    Writer writer(data_);
    size_t j = 0;
    uint32_t from = 0;
    for (;;) {
      const SegmentParse& segment = segments_[j];
      auto first = std::partition_point(segment.own.begin(), segment.own.end(),
                                        [from](const ParsedMatch& m) { return m.position < from; });
      for (auto m = first; m != segment.own.end(); ++m) writer.Match(m->position, m->length, m->distance);
      for (const ParsedMatch& m : segment.onward) writer.Match(m.position, m.length, m.distance);
      from = segment.joined;
      if (from >= size_) break;
      while (j + 1 < segments_.size() && segments_[j + 1].start <= from) ++j;
    }
    return writer.Finish();
  }

  std::span<const uint8_t> data_;
  uint32_t size_;
  const RefPackProgress* progress_;
  std::vector<SegmentParse> segments_;
  std::vector<std::exception_ptr> failures_;
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> parsed_{0};
};

}  // namespace

std::vector<uint8_t> RefPackEncodeInSegments(std::span<const uint8_t> data, uint32_t segmentLength,
                                             const RefPackProgress* progress) {
  if (data.size() >= kRefPackMaxInput) {
    throw Error("Cannot RefPack-compress " + std::to_string(data.size()) +
                " bytes: the format holds at most 16777215");
  }
  return SegmentedEncoding(data, std::max(segmentLength, 1u), progress).Run();
}

}  // namespace kovra
