#pragma once
// The document of -preview -json (docs/json.md): what the run would do to
// each archive and which entries it would take over from earlier runs, as
// the engine found it; every message the preview says for people; and the
// counts of its summary line. Collects while the run runs; written at its
// end.
#include <string>
#include <utility>
#include <vector>

#include "driver/json_document.h"
#include "engine/qvs.h"
#include "events/message_kind.h"

namespace kovra {

class Program;

class PreviewJson {
 public:
  // Takes one message of the run: its heading, detail, note, warning and
  // fatal lines that the console shows (the rest says nothing about the
  // work).
  void Said(TMessageKind kind, const std::string& text);
  // Takes what a previewing engine found (TQVS::Previewed,
  // TQVS::PreviewedOverrides).
  void TakeEngineReport(TQVS& engine);
  // The document, for a run that ends with `exitCode`.
  Json Document(const Program& program, int exitCode) const;

 private:
  std::vector<std::pair<TMessageKind, std::string>> messages_;
  std::vector<TArchivePreviewed> archives_;
  std::vector<TOverridePreviewed> overrides_;
  bool consoleOff_ = false;
};

// True when this run writes the preview's document: -preview -json on a
// script or an operation that has no document of its own.
bool WritesPreviewJson(const Program& program);

}  // namespace kovra
