// What the engine tells the progress displays: the step, the archive it is
// on and the bytes of each archive as they are written or unpacked.
#include <map>

#include "engine_test_support.h"

namespace kovra {
namespace {

using test::EngineTest;
using test::Files;
using test::Text;

// A display that records what reaches it.
struct Recorder : ProgressDisplay {
  struct Bytes {
    uint64_t last = 0;
    uint64_t total = 0;
    bool monotonic = true;
  };
  std::vector<std::string> steps;
  std::vector<std::string> units;        // "step: item current/total"
  std::map<std::string, Bytes> bytes;    // "step: item"

  void ShowSection(const std::string& codename) override { steps.push_back(codename); }
  void ShowProgress(int32_t, int32_t) override {}
  void ShowState(std::string_view item, uint64_t done, uint64_t total, bool inBytes) override {
    const std::string key = steps.empty() ? std::string(item) : steps.back() + ": " + std::string(item);
    if (!inBytes) {
      units.push_back(key + " " + std::to_string(done) + "/" + std::to_string(total));
      return;
    }
    Bytes& seen = bytes[key];
    seen.monotonic = seen.monotonic && done >= seen.last && done <= total;
    seen.last = done;
    seen.total = total;
  }
  void Close() override {}
};

class EngineProgressTest : public EngineTest {
 protected:
  void SetUp() override {
    test::MakeGameFolder(game.Path(), {{0, Files{}},
                                       {1, {{"a.txt", Text("old a")}, {"b.bin", std::vector<uint8_t>(70000, 7)}}},
                                       {2, {{"d.txt", Text("dee")}}}});
    auto recorder = std::make_unique<Recorder>();
    seen = recorder.get();
    events.eventer.BindLine(std::move(recorder));
  }
  Recorder* seen = nullptr;
};

TEST_F(EngineProgressTest, WritingCountsTheArchivesAndTheBytesOfEach) {
  Run({Source(opReplace, "a.txt", "a_new.txt", std::vector<uint8_t>(300000, 1)),
       Source(opAdd, "new.txt", "new.txt", Text("fresh"))});
  // No image gets a hash and none is compressed: those steps are not shown.
  for (const char* step : {"mount", "load_files", "big_work", "create_fat"}) {
    EXPECT_NE(std::find(seen->steps.begin(), seen->steps.end(), step), seen->steps.end()) << step;
  }
  auto has = [&](const std::string& unit) {
    return std::find(seen->units.begin(), seen->units.end(), unit) != seen->units.end();
  };
  EXPECT_TRUE(has("big_work: zdata_01.big 0/2")) << ::testing::PrintToString(seen->units);
  EXPECT_TRUE(has("big_work: zdata_02.big 1/2"));
  EXPECT_TRUE(has("big_work:  2/2"));
  EXPECT_TRUE(has("load_files: a_new.txt 0/2"));
  for (const char* archive : {"zdata_01.big", "zdata_02.big"}) {
    const auto found = seen->bytes.find("big_work: " + Zdata(archive[7] - '0'));
    ASSERT_NE(found, seen->bytes.end()) << archive;
    EXPECT_TRUE(found->second.monotonic) << archive;
    EXPECT_GT(found->second.total, 0u) << archive;
    EXPECT_EQ(found->second.last, found->second.total) << archive;
  }
  // The rewritten archive holds the new 300,000 bytes and the old 70,000.
  EXPECT_GT(seen->bytes["big_work: " + Zdata(1)].total, 370000u);
}

TEST_F(EngineProgressTest, UnpackingCountsTheArchivesAndTheBytesOfEach) {
  auto engine = NewEngine(Root());
  engine->Mount();
  engine->Unpack(work.Folder(), false, false);
  engine->Finish();
  EXPECT_EQ(seen->steps.back(), "unpack");
  const Recorder::Bytes& one = seen->bytes["unpack: " + Zdata(1)];
  EXPECT_TRUE(one.monotonic);
  EXPECT_EQ(one.total, 70005u);
  EXPECT_EQ(one.last, one.total);
  EXPECT_EQ(seen->bytes["unpack: " + Zdata(2)].last, 3u);
}

}  // namespace
}  // namespace kovra
