/*
 * Records which source and which line each position of the running list holds; each source name is
 * stored once in sources_, and each entry keeps only that name's index.
 */
#include "script/line_origins.h"

namespace kovra {

LineOrigins::LineOrigins(const std::string& source, size_t count) {
  const size_t index = SourceIndex(source);
  origins_.reserve(count);
  for (size_t line = 1; line <= count; ++line) origins_.push_back({index, line});
}

void LineOrigins::Inserted(size_t at, size_t count, const std::string& source) {
  if (count == 0) return;
  const size_t index = SourceIndex(source);
  std::vector<Entry> added;
  added.reserve(count);
  for (size_t line = 1; line <= count; ++line) added.push_back({index, line});
  // The entries go in before position `at`, so every later position moves up by `count`.
  origins_.insert(origins_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
}

LineOrigins::Origin LineOrigins::At(size_t position) const {
  const Entry& entry = origins_.at(position);
  return {sources_[entry.source], entry.line};
}

std::string LineOrigins::Describe(size_t position) const {
  const Origin origin = At(position);
  return "line " + std::to_string(origin.line) + " of " + origin.source;
}

size_t LineOrigins::SourceIndex(const std::string& source) {
  // A name seen before keeps its first index; a new name gets the next free slot.
  auto [it, added] = indexes_.try_emplace(source, sources_.size());
  if (added) sources_.push_back(source);
  return it->second;
}

}  // namespace kovra
