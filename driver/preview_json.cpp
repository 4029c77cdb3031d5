/*
 * Collects what a -preview run found and turns it into the preview JSON document. During the run,
 * Said keeps the console-visible messages and TakeEngineReport moves each engine's previewed
 * archives and overrides into the object. At the end, Document writes the archives, overrides,
 * messages, summary counts and exit code. The name functions map engine enums and message kinds to
 * the document's words, and WritesPreviewJson decides whether a run builds this document at all.
 */
#include "driver/preview_json.h"

#include "driver/history_options.h"
#include "driver/option_table.h"
#include "driver/program.h"

namespace kovra {
namespace {

// Returns null for any kind not listed; Said uses that to drop such messages, so Document never
// meets a null name.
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

const char* ActionName(TBigChangeKind kind) {
  switch (kind) {
    case TBigChangeKind::Add: return "add";
    case TBigChangeKind::Delete: return "delete";
    // Replace, and any value outside the listed ones, ends at the final return.
    case TBigChangeKind::Replace: break;
  }
  return "replace";
}

const char* PlacementName(TBigPlacement placement) {
  switch (placement) {
    case TBigPlacement::InPlace: return "in place";
    case TBigPlacement::AtEnd: return "at end";
    case TBigPlacement::Rewritten: return "rewritten";
    case TBigPlacement::PointedAt: return "old data";
    // NoData and any unlisted value read "no data".
    case TBigPlacement::NoData: break;
  }
  return "no data";
}

Json NameList(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& name : names) {
    Json item = Json::object();
    PutEntryName(item, "name", name);
    list.push_back(std::move(item));
  }
  return list;
}

Json ArchiveJson(const TArchivePreviewed& archive) {
  Json json = Json::object();
  PutSystemText(json, "archive", archive.Name);
  json["unchanged"] = NameList(archive.Unchanged);
  // An unchanged archive still gets an empty changes array, so every archive object has outcome,
  // unchanged and changes.
  if (!archive.Changed) {
    json["outcome"] = "unchanged";
    json["changes"] = Json::array();
    return json;
  }
  const TBigChangePreview& preview = archive.Changes;
  // Created wins over Rewrite; a reason is written only for a rewrite.
  json["outcome"] = preview.Created ? "created" : preview.Rewrite ? "rewritten" : "changed in place";
  if (preview.Rewrite) json["reason"] = preview.Reason;
  Json changes = Json::array();
  for (const TBigChangeOutcome& change : preview.Changes) {
    Json item = Json::object();
    item["action"] = ActionName(change.Kind);
    PutEntryName(item, "name", change.Name);
    item["placement"] = PlacementName(change.Placement);
    // Deletes carry no size, and only in-place changes carry space.
    if (change.Kind != TBigChangeKind::Delete) item["size"] = change.Size;
    if (change.Placement == TBigPlacement::InPlace) item["space"] = change.Space;
    changes.push_back(std::move(item));
  }
  json["changes"] = std::move(changes);
  json["moved"] = NameList(preview.Moved);
  json["bytes_written"] = preview.BytesWritten;
  json["length_before"] = preview.LengthBefore;
  json["length_after"] = preview.LengthAfter;
  json["unused_after"] = preview.UnusedAfter;
  return json;
}

}  // namespace

void PreviewJson::TakeEngineReport(TQVS& engine) {
  // Moves the engine's lists in and clears them, so a later engine's report is appended rather
  // than repeated.
  for (TArchivePreviewed& archive : engine.Previewed) archives_.push_back(std::move(archive));
  for (TOverridePreviewed& entry : engine.PreviewedOverrides) overrides_.push_back(std::move(entry));
  engine.Previewed.clear();
  engine.PreviewedOverrides.clear();
}

void PreviewJson::Said(TMessageKind kind, const std::string& text) {
  // What the log keeps from the console (reading the configuration) stays
  // out here too.
  if (kind == mkConsoleOff) consoleOff_ = true;
  if (kind == mkConsoleOn) consoleOff_ = false;
  if (!consoleOff_ && KindName(kind)) messages_.emplace_back(kind, text);
}

Json PreviewJson::Document(const Program& program, int exitCode) const {
  Json document = NewJsonDocument("preview");
  PutSystemText(document, "what", WhatRan(program));
  Json archives = Json::array();
  for (const TArchivePreviewed& archive : archives_) archives.push_back(ArchiveJson(archive));
  document["archives"] = std::move(archives);
  Json overrides = Json::array();
  for (const TOverridePreviewed& entry : overrides_) {
    Json item = Json::object();
    PutSystemText(item, "archive", entry.Archive);
    PutEntryName(item, "name", entry.Name);
    item["run"] = entry.Run;
    PutSystemText(item, "what_ran", entry.WhatRan);
    overrides.push_back(std::move(item));
  }
  document["overrides"] = std::move(overrides);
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
  // The counts are read from program.Summary when Document is called, so the call belongs after
  // the run's counting is done.
  document["summary"] = {{"replaced", summary.replaced}, {"added", summary.added},
                         {"deleted", summary.deleted},   {"extracted", summary.extracted},
                         {"unchanged", summary.unchanged}, {"skipped", summary.skipped},
                         {"overrides", summary.overrides}};
  document["exit_code"] = exitCode;
  return document;
}

bool WritesPreviewJson(const Program& program) {
  if (!program.Cmd.Preview() || !JsonRequested(program)) return false;
  // When argument 1 is Literal or names no operation, the preview document is written; an
  // operation for which WritesJsonDocument is true writes its own document instead.
  const OperationRule* operation = program.Cmd.Literal(1) ? nullptr : FindOperation(program.Cmd.Arg(1));
  return !operation || !WritesJsonDocument(*operation);
}

}  // namespace kovra
