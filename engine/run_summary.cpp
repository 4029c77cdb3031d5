/*
 * Done adds a count to the field of its operation, and Text joins the counts that are above zero
 * after a lead, then adds the skipped and override notes.
 */
#include "engine/run_summary.h"

#include <vector>

#include "engine/task.h"

namespace kovra {

void TRunSummary::Done(uint8_t operation, int64_t count) {
  switch (operation) {
    case opReplace: replaced += count; break;
    case opAdd: added += count; break;
    case opDelete: deleted += count; break;
    case opExtract: extracted += count; break;
    // Other operations, opAddOrReplace and opVoid among them, leave every count as it was.
    default: break;
  }
}

std::string TRunSummary::Text(std::string_view lead) const {
  std::vector<std::string> parts;
  auto part = [&](int64_t count, const char* what) {
    if (count > 0) parts.push_back(std::to_string(count) + " " + what);
  };
  part(replaced, "replaced");
  part(added, "added");
  part(deleted, "deleted");
  part(extracted, "extracted");
  part(unchanged, "unchanged");
  std::string text(lead);
  if (parts.empty()) text += "nothing";
  // Only the first part goes without a comma: 2 replaced and 1 added give "Done: 2 replaced, 1
  // added".
  for (size_t i = 0; i < parts.size(); ++i) text += (i ? ", " : "") + parts[i];
  if (skipped > 0) text += "; " + std::to_string(skipped) + " skipped (see the warnings above)";
  if (overrides == 1) text += "; 1 overrides an earlier run";
  if (overrides > 1) text += "; " + std::to_string(overrides) + " override earlier runs";
  return text;
}

}  // namespace kovra
