/*
 * Builds the -verify -json document from a VerifyResult. It holds the folder and FAT name, the
 * archive and .bh lists as objects with a "file" key, the kept-run and entry counts, one object
 * per finding, a count per kind and the exit code. The kind keys come from KindName.
 */
#include "driver/verify_json.h"

#include <string>

namespace kovra {
namespace {

// Each enumerator has its own case; a value outside them falls through to "note".
const char* KindName(VerifyFindingKind kind) {
  switch (kind) {
    case VerifyFindingKind::Interrupted:
      return "interrupted";
    case VerifyFindingKind::ArchiveUnsound:
      return "archive_unsound";
    case VerifyFindingKind::IndexDiffers:
      return "index_differs";
    case VerifyFindingKind::ChangedOutside:
      return "changed_outside";
    case VerifyFindingKind::Note:
      return "note";
  }
  return "note";
}

Json FileList(const std::vector<std::string>& files) {
  Json list = Json::array();
  for (const std::string& file : files) {
    Json item = Json::object();
    PutSystemText(item, "file", file);
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace

Json VerifyDocument(const VerifyResult& result) {
  Json document = NewJsonDocument("verify");
  PutSystemText(document, "folder", result.Folder);
  PutSystemText(document, "fat", result.FatName);
  document["archives"] = FileList(result.Archives);
  document["bh_files"] = FileList(result.BhFiles);
  document["kept_runs"] = result.KeptRuns;
  document["entries"] = result.Entries;
  Json findings = Json::array();
  for (const VerifyFinding& finding : result.Findings) {
    Json item = Json::object();
    item["kind"] = KindName(finding.Kind);
    PutSystemText(item, "file", finding.File);
    // "entry" appears only for a finding with an entry, while "file" and "text" are always
    // written, even when empty.
    if (!finding.Entry.empty()) PutEntryName(item, "entry", finding.Entry);
    PutSystemText(item, "text", finding.Text);
    findings.push_back(std::move(item));
  }
  document["findings"] = std::move(findings);
  Json counts = Json::object();
  // Each of the five kinds gets a key in counts, including a kind with no findings.
  for (VerifyFindingKind kind : {VerifyFindingKind::Interrupted, VerifyFindingKind::ArchiveUnsound,
                                 VerifyFindingKind::IndexDiffers, VerifyFindingKind::ChangedOutside,
                                 VerifyFindingKind::Note}) {
    counts[KindName(kind)] = result.Count(kind);
  }
  document["counts"] = std::move(counts);
  document["exit_code"] = result.ExitCode();
  return document;
}

}  // namespace kovra
