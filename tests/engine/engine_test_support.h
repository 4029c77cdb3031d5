#pragma once
// A fixture that runs the engine's full sequence on a game folder, as the
// driver does after a script, and captures what it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/qvs.h"
#include "codec/refpack.h"
#include "game_folder.h"

namespace kovra::test {

class EngineTest : public ::testing::Test {
 protected:
  std::string Root() const { return game.Folder(); }
  std::string Src() const { return sources.Folder(); }
  std::string Zdata(size_t slot) const { return game / ZdataName(slot); }

  // Writes a source file and returns a task that uses it.
  TTask Source(uint8_t operation, const std::string& bigName, const std::string& file,
               const std::vector<uint8_t>& bytes) {
    WriteFile(sources / file, bytes);
    return Task(operation, bigName, Src(), file);
  }

  static TGame Fifa10() {
    TGame g;
    g.title = "FIFA 10";
    g.codename = "fifa10";
    g.fatFilename = "fifa.fat";
    return g;
  }

  std::unique_ptr<TQVS> NewEngine(const std::string& root) {
    auto engine = std::make_unique<TQVS>(root);
    engine->Eventer = &events.eventer;
    engine->Game = game_;
    engine->TempFiles.SetParent(work.Path());
    engine->WorkerThreads = threads;
    engine->CompressSegmentLength = segmentLength;
    return engine;
  }

  // Mount, MountBigs, ProcessTasks, ApplyTasks, CreateFat, CreateBhFiles, Finish.
  void Run(TTaskArray tasks, TBigMountArray mounts = {}, bool bh = true, const std::string& root = "@") {
    auto engine = NewEngine(root == "@" ? Root() : root);
    engine->Mount();
    engine->MountBigs(mounts);
    engine->ProcessTasks(std::move(tasks));
    engine->ApplyTasks();
    engine->CreateFat();
    if (bh) engine->CreateBhFiles();
    engine->Finish();
  }

  bool Said(TMessageKind kind, const std::string& text) const {
    auto texts = events.Texts(kind);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  std::string AllEvents() const {
    std::string out;
    for (const auto& [kind, text] : events.events) out += std::to_string(kind) + " " + text + "\n";
    return out;
  }

  TempDir game, sources, work;
  CapturedEvents events;
  TGame game_ = Fifa10();
  unsigned threads = 2;
  uint32_t segmentLength = 0;
};

}  // namespace kovra::test
