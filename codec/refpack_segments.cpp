// The parallel RefPack encoding. The match found at a position depends only
// on the input and the position, so greedy parses started at different
// positions follow each other once they land on a common position (one is a
// literal or a match start in both). The input is cut into segments; each
// segment's parse fills its own chains from a window before its segment's
// start and parses from there to the next segment's start. Then each goes on
// until its parse lands on a position that the parse of the segment it is in
// visited; from there on the later parse is the same. The matches are joined
// at those positions and written in one pass, since literal runs depend on
// the whole parse.
//
// The going on needs the next segment's parse: whichever of two neighbouring
// segments is parsed last starts it, on the thread that parsed segment j with
// its tables still filled when j finished last, else as a call of its own.
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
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
  std::vector<ParsedMatch> own;     // matches before reached; read by other segments once parsed is set
  std::vector<ParsedMatch> onward;  // matches from reached to joined
  std::atomic<bool> parsed{false};
  std::atomic<int> boundaryArrivals{0};  // of this segment's and the next one's parse
  std::exception_ptr failure;
};

[[gnu::always_inline]] inline uint32_t Step(Searcher& searcher, uint32_t i, std::vector<ParsedMatch>& matches) {
  uint32_t length = 0, distance = 0;
  searcher.Find(i, length, distance);
  if (length == 0) return i + 1;
  matches.push_back({i, length, distance});
  return i + length;
}

}  // namespace

struct RefPackSegments::State {
  std::span<const uint8_t> data;
  uint32_t size = 0;
  size_t count = 0;
  std::unique_ptr<SegmentParse[]> segments;
  std::atomic<uint64_t> parsed{0};

  std::unique_ptr<Searcher> NewSearcher(uint32_t from) const {
    return std::make_unique<Searcher>(data, from > kWindow ? from - kWindow : 0);
  }

  // The matches gather in a vector of the parse's own: the segments'
  // records share cache lines.
  void ParseOwn(Searcher& searcher, size_t j, const RefPackProgress* progress) {
    SegmentParse& segment = segments[j];
    std::vector<ParsedMatch> matches;
    // Room for a match every 8 bytes, more than text needs: pages never
    // written are never touched, and growing would copy the matches.
    matches.reserve((segment.limit - segment.start) / 8);
    uint32_t i = segment.start;
    while (i < segment.limit) {
      const uint32_t from = i;
      const uint32_t blockEnd = std::min(segment.limit, i + kRefPackProgressBlock);
      while (i < blockEnd) i = Step(searcher, i, matches);
      const uint64_t done = parsed += i - from;
      if (progress) (*progress)(std::min<uint64_t>(done, size));
    }
    segment.own = std::move(matches);
    segment.reached = i;
  }

  // On until a position that a later segment's parse also visited, that is
  // one not strictly inside one of its matches. A segment not parsed yet
  // offers no meeting point: the parse goes on through it.
  void ParseOn(Searcher& searcher, size_t j) {
    SegmentParse& segment = segments[j];
    uint32_t i = segment.reached;
    size_t other = j;
    bool usable = false;
    size_t next = 0;  // the other parse's first match not wholly before i
    std::vector<ParsedMatch> onward;
    while (i < size) {
      while (other + 1 < count && segments[other + 1].start <= i) {
        ++other;
        next = 0;
        usable = segments[other].parsed.load(std::memory_order_acquire) && !segments[other].failure;
      }
      if (usable) {
        const std::vector<ParsedMatch>& matches = segments[other].own;
        while (next < matches.size() && matches[next].position + matches[next].length <= i) ++next;
        if (next == matches.size() || matches[next].position >= i) break;
      }
      i = Step(searcher, i, onward);
    }
    segment.onward = std::move(onward);
    segment.joined = i;
  }
};

uint32_t RefPackSegmentLength(uint64_t size, uint32_t target) {
  const uint64_t count = std::max<uint64_t>(1, size / std::max(target, 1u));
  return static_cast<uint32_t>(std::max<uint64_t>(1, (size + count - 1) / count));
}

RefPackSegments::RefPackSegments(std::span<const uint8_t> data, uint32_t segmentLength)
    : state_(std::make_unique<State>()) {
  if (data.size() >= kRefPackMaxInput) {
    throw Error("Cannot RefPack-compress " + std::to_string(data.size()) +
                " bytes: the format holds at most 16777215");
  }
  State& s = *state_;
  s.data = data;
  s.size = static_cast<uint32_t>(data.size());
  segmentLength = std::max(segmentLength, 1u);
  s.count = std::max<size_t>(1, (size_t{s.size} + segmentLength - 1) / segmentLength);
  s.segments = std::make_unique<SegmentParse[]>(s.count);
  for (size_t j = 0; j < s.count; ++j) {
    s.segments[j].start = static_cast<uint32_t>(std::min<uint64_t>(s.size, uint64_t{segmentLength} * j));
    s.segments[j].limit = static_cast<uint32_t>(std::min<uint64_t>(s.size, uint64_t{segmentLength} * (j + 1)));
  }
}

RefPackSegments::~RefPackSegments() = default;

size_t RefPackSegments::Count() const { return state_->count; }

uint64_t RefPackSegments::Parsed() const { return state_->parsed.load(std::memory_order_relaxed); }

bool RefPackSegments::Parse(size_t j, const RefPackProgress* progress) {
  State& s = *state_;
  SegmentParse& segment = s.segments[j];
  std::unique_ptr<Searcher> searcher;
  try {
    searcher = s.NewSearcher(segment.start);
    s.ParseOwn(*searcher, j, progress);
  } catch (...) {
    segment.failure = std::current_exception();
  }
  segment.parsed.store(true, std::memory_order_release);
  if (j + 1 == s.count) segment.joined = segment.reached;
  // Whichever of two neighbours arrives second at their boundary starts the
  // earlier one's going on.
  const bool goOn = j + 1 < s.count && segment.boundaryArrivals.fetch_add(1, std::memory_order_acq_rel) == 1;
  const bool previousDue = j > 0 && s.segments[j - 1].boundaryArrivals.fetch_add(1, std::memory_order_acq_rel) == 1;
  if (goOn && !segment.failure) {
    try {
      s.ParseOn(*searcher, j);
    } catch (...) {
      segment.failure = std::current_exception();
    }
  }
  return previousDue;
}

void RefPackSegments::Continue(size_t j) {
  State& s = *state_;
  SegmentParse& segment = s.segments[j];
  if (segment.failure) return;
  try {
    std::unique_ptr<Searcher> searcher = s.NewSearcher(segment.reached);
    s.ParseOn(*searcher, j);
  } catch (...) {
    segment.failure = std::current_exception();
  }
}

std::vector<uint8_t> RefPackSegments::Write() const {
  const State& s = *state_;
  for (size_t j = 0; j < s.count; ++j) {
    if (s.segments[j].failure) std::rethrow_exception(s.segments[j].failure);
  }
  Writer writer(s.data);
  if (s.size == 0) return writer.Finish();
  size_t j = 0;
  uint32_t from = 0;
  for (;;) {
    const SegmentParse& segment = s.segments[j];
    auto first = std::partition_point(segment.own.begin(), segment.own.end(),
                                      [from](const ParsedMatch& m) { return m.position < from; });
    for (auto m = first; m != segment.own.end(); ++m) writer.Match(m->position, m->length, m->distance);
    for (const ParsedMatch& m : segment.onward) writer.Match(m.position, m.length, m.distance);
    from = segment.joined;
    if (from >= s.size) break;
    while (j + 1 < s.count && s.segments[j + 1].start <= from) ++j;
  }
  return writer.Finish();
}

std::vector<uint8_t> RefPackEncodeInSegments(std::span<const uint8_t> data, uint32_t segmentLength,
                                             const RefPackProgress* progress) {
  RefPackSegments segments(data, segmentLength);
  const size_t count = segments.Count();
  if (count <= 1) return refpack::EncodeOnOneThread(data, progress);
  auto work = [&segments](size_t j, const RefPackProgress* told) {
    if (segments.Parse(j, told)) segments.Continue(j - 1);
  };
  {
    std::vector<std::thread> threads;
    struct Joiner {
      std::vector<std::thread>& threads;
      ~Joiner() {
        for (std::thread& thread : threads) thread.join();
      }
    } joiner{threads};
    threads.reserve(count - 1);
    size_t started = 1;
    for (; started < count; ++started) {
      try {
        threads.emplace_back(work, started, nullptr);
      } catch (const std::system_error&) {
        break;
      }
    }
    work(0, progress);
    // Segments whose thread could not be started are parsed here.
    for (size_t j = started; j < count; ++j) work(j, nullptr);
  }
  std::vector<uint8_t> packed = segments.Write();
  if (progress) (*progress)(data.size());
  return packed;
}

}  // namespace kovra
