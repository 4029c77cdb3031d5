// What one progress report costs with the terminal's line bound: a count
// report through the eventer, and one counted write of a long rewrite. The
// line itself is made and written at most ten times a second; these are the
// calls in between.
#include <benchmark/benchmark.h>

#include "events/byte_progress.h"
#include "events/progress_line.h"
#include "platform/clock.h"

namespace {

struct LineOnEventer {
  LineOnEventer() {
    kovra::ProgressLineOutput output;
    output.show = [this](std::string_view text) { written += text.size(); };
    output.clear = [] {};
    output.clock = [] { return kovra::MonotonicSeconds(); };
    eventer.Sections = {{"big_work", "Importing files...", 25}};
    eventer.BindLine(kovra::MakeProgressLine(eventer, std::move(output)));
    eventer.Event(nullptr, kovra::mkSection, "big_work");
  }
  kovra::TEventer eventer;
  size_t written = 0;
};

void ProgressReport(benchmark::State& state) {
  LineOnEventer line;
  int32_t i = 0;
  for (auto _ : state) line.eventer.Progress(++i & 0xFFFF, 0x10000, "zdata_01.big");
  state.counters["line_bytes"] = static_cast<double>(line.written);
}
BENCHMARK(ProgressReport);

void CountedWrite(benchmark::State& state) {
  LineOnEventer line;
  kovra::ByteProgress progress(&line.eventer, "zdata_01.big", uint64_t{1} << 40);
  for (auto _ : state) progress.Add(4096);
  state.counters["line_bytes"] = static_cast<double>(line.written);
}
BENCHMARK(CountedWrite);

}  // namespace
