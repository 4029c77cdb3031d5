#include "driver/preview_json.h"

#include "driver/history_options.h"
#include "driver/option_table.h"
#include "driver/program.h"

namespace kovra {
namespace {

const char* KindName(TMessageKind kind) {
  switch (kind) {
    case mkHeading: return "heading";
    case mkDetail: return "detail";
    case mkNote: return "note";
    case mkWarning: return "warning";
    case mkFatal: return "fatal";
    default: return nullptr;
  }
}

}  // namespace

void PreviewJson::Said(TMessageKind kind, const std::string& text) {
  if (KindName(kind)) messages_.emplace_back(kind, text);
}

Json PreviewJson::Document(const Program& program, int exitCode) const {
  Json document = NewJsonDocument("preview");
  PutSystemText(document, "what", WhatRan(program));
  Json messages = Json::array();
  for (const auto& [kind, text] : messages_) {
    Json message = Json::object();
    message["kind"] = KindName(kind);
    // Messages join the program's own text with names from archives, which
    // are the same bytes wherever they are plain ASCII.
    PutSystemText(message, "text", text);
    messages.push_back(std::move(message));
  }
  document["messages"] = std::move(messages);
  const TRunSummary& summary = program.Summary;
  document["summary"] = {{"replaced", summary.replaced}, {"added", summary.added},
                         {"deleted", summary.deleted},   {"extracted", summary.extracted},
                         {"unchanged", summary.unchanged}, {"skipped", summary.skipped},
                         {"overrides", summary.overrides}};
  document["exit_code"] = exitCode;
  return document;
}

bool WritesPreviewJson(const Program& program) {
  if (!program.Cmd.Preview() || !JsonRequested(program)) return false;
  const OperationRule* operation = program.Cmd.Literal(1) ? nullptr : FindOperation(program.Cmd.Arg(1));
  return !operation || !WritesJsonDocument(*operation);
}

}  // namespace kovra
