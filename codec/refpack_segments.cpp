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
#include <optional>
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

// A match of the parse in 8 bytes: a segment keeps one for every few bytes
// of input until the join, and each page of them costs a fault to touch.
// Positions are below 2^24, lengths at most 1028, distances at most 2^17.
class ParsedMatch {
 public:
  ParsedMatch(uint32_t position, uint32_t length, uint32_t distance)
      : bits_(uint64_t{position} << 28 | uint64_t{length} << 17 | (distance - 1)) {}
  uint32_t Position() const { return static_cast<uint32_t>(bits_ >> 28); }
  uint32_t Length() const { return static_cast<uint32_t>(bits_ >> 17) & 0x7FF; }
  uint32_t Distance() const { return (static_cast<uint32_t>(bits_) & 0x1FFFF) + 1; }
  uint32_t End() const { return Position() + Length(); }

 private:
  uint64_t bits_;
};
static_assert(refpack::kMaxMatch < 0x800 && refpack::kWindow <= 0x20000 && kRefPackMaxInput <= uint64_t{1} << 36);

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
  matches.emplace_back(i, length, distance);
  return i + length;
}

// Runs work(t) for every t below `count`: 0 on the calling thread, the others
// on threads of their own, and those whose thread cannot be started on the
// calling thread after its own. Returns once all have returned.
template <typename Work>
void RunOnThreads(size_t count, Work& work) {
  std::vector<std::thread> threads;
  struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& thread : threads) thread.join();
    }
  } joiner{threads};
  threads.reserve(count > 0 ? count - 1 : 0);
  size_t started = 1;
  for (; started < count; ++started) {
    try {
      threads.emplace_back([&work, started] { work(started); });
    } catch (const std::system_error&) {
      break;
    }
  }
  work(size_t{0});
  for (size_t t = started; t < count; ++t) work(t);
}

}  // namespace

struct RefPackSegments::State {
  // A run of the joined parse's matches that one writer writes: a segment's
  // own matches from the first at or after where the part starts, then its
  // onward ones.
  struct WritePart {
    const SegmentParse* segment;
    size_t ownFirst;
    uint32_t done;  // the end of the last match before the part, or 0
    uint32_t end;   // the end of its last match; the size for the last part
  };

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
        while (next < matches.size() && matches[next].End() <= i) ++next;
        if (next == matches.size() || matches[next].Position() >= i) break;
      }
      i = Step(searcher, i, onward);
    }
    segment.onward = std::move(onward);
    segment.joined = i;
  }

  // The parts the joined parse is written in, in order.
  std::vector<WritePart> Parts() const;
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

std::vector<RefPackSegments::State::WritePart> RefPackSegments::State::Parts() const {
  std::vector<WritePart> parts;
  size_t j = 0;
  uint32_t from = 0, done = 0;
  for (;;) {
    const SegmentParse& segment = segments[j];
    auto first = std::partition_point(segment.own.begin(), segment.own.end(),
                                      [from](const ParsedMatch& m) { return m.Position() < from; });
    WritePart part{&segment, static_cast<size_t>(first - segment.own.begin()), done, done};
    if (!segment.onward.empty()) {
      part.end = segment.onward.back().End();
    } else if (first != segment.own.end()) {
      part.end = segment.own.back().End();
    }
    done = part.end;
    from = segment.joined;
    if (from >= size) {
      part.end = size;
      parts.push_back(part);
      return parts;
    }
    parts.push_back(part);
    while (j + 1 < count && segments[j + 1].start <= from) ++j;
  }
}

std::vector<uint8_t> RefPackSegments::Write(unsigned threads) const {
  const State& s = *state_;
  for (size_t j = 0; j < s.count; ++j) {
    if (s.segments[j].failure) std::rethrow_exception(s.segments[j].failure);
  }
  if (s.size == 0) return Writer(s.data).Finish();
  const std::vector<State::WritePart> parts = s.Parts();
  std::vector<std::optional<Writer>> writers(parts.size());
  std::vector<std::exception_ptr> failures(parts.size());
  std::atomic<size_t> next{0};
  // Each thread takes the next part not yet taken.
  auto writeParts = [&](size_t) {
    for (size_t k = next++; k < parts.size(); k = next++) {
      try {
        const State::WritePart& part = parts[k];
        Writer& writer = writers[k].emplace(s.data, part.done, part.end, k == 0);
        const std::vector<ParsedMatch>& own = part.segment->own;
        for (size_t m = part.ownFirst; m < own.size(); ++m) writer.Match(own[m].Position(), own[m].Length(), own[m].Distance());
        for (const ParsedMatch& m : part.segment->onward) writer.Match(m.Position(), m.Length(), m.Distance());
        if (k + 1 == parts.size()) writer.End();
      } catch (...) {
        failures[k] = std::current_exception();
      }
    }
  };
  RunOnThreads(std::min<size_t>(std::max(threads, 1u), parts.size()), writeParts);
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  size_t total = 0;
  for (const std::optional<Writer>& writer : writers) total += writer->Written().size();
  std::vector<uint8_t> packed;
  packed.reserve(total);
  for (const std::optional<Writer>& writer : writers) {
    packed.insert(packed.end(), writer->Written().begin(), writer->Written().end());
  }
  return packed;
}

std::vector<uint8_t> RefPackEncodeInSegments(std::span<const uint8_t> data, uint32_t segmentLength,
                                             const RefPackProgress* progress) {
  RefPackSegments segments(data, segmentLength);
  const size_t count = segments.Count();
  if (count <= 1) return refpack::EncodeOnOneThread(data, progress);
  auto work = [&segments, progress](size_t j) {
    if (segments.Parse(j, j == 0 ? progress : nullptr)) segments.Continue(j - 1);
  };
  RunOnThreads(count, work);
  std::vector<uint8_t> packed = segments.Write(static_cast<unsigned>(count));
  if (progress) (*progress)(data.size());
  return packed;
}

}  // namespace kovra
