#pragma once
// The document of -preview -json (docs/json.md): what the run would do, as
// the preview says it for people, message by message, and the counts of its
// summary line. Collects the run's messages while it runs; written at its
// end.
#include <string>
#include <utility>
#include <vector>

#include "driver/json_document.h"
#include "events/message_kind.h"

namespace kovra {

class Program;

class PreviewJson {
 public:
  // Takes one message of the run (its heading, detail, note, warning and
  // fatal lines; the rest says nothing about the work).
  void Said(TMessageKind kind, const std::string& text);
  // The document, for a run that ends with `exitCode`.
  Json Document(const Program& program, int exitCode) const;

 private:
  std::vector<std::pair<TMessageKind, std::string>> messages_;
};

// True when this run writes the preview's document: -preview -json on a
// script or an operation that has no document of its own.
bool WritesPreviewJson(const Program& program);

}  // namespace kovra
