/*
 * Holds the script's variables, expands their names in text, and tracks variables whose value came
 * from an empty registry read. SetVariable consumes the emptyRegistryValue_ that Evaluate leaves,
 * so the evaluation must directly precede the SetVariable it feeds. unsetVariables_ maps such a
 * name to its registry place. ReportUnsetVariables warns once when a text uses one of these names,
 * and GameCodesWithoutFolder turns them into game codes through gameVariables.
 */
#include <algorithm>
#include <set>
#include <utility>

#include "script/scnparser.h"

namespace kovra {

void scnparser::SetVariable(const std::string& name, const std::string& value, bool constant) {
  // Reading and clearing at once ties the registry place to this assignment only.
  const std::string registryValue = std::exchange(emptyRegistryValue_, std::string());
  auto it = std::find_if(variables.begin(), variables.end(), [&](const TVariable& v) { return v.name == name; });
  if (it == variables.end()) {
    variables.push_back(TVariable{name, value, constant});
  } else if (!it->constant) {
    it->value = value;
  } else {
    // A constant keeps its value, and its unset-tracking is left as it was.
    return;
  }
  // Any assignment other than an empty registry value, such as a later set line, drops the name
  // from tracking.
  if (value.empty() && !registryValue.empty()) unsetVariables_[name] = registryValue;
  else unsetVariables_.erase(name);
}

void scnparser::ReportUnsetVariables(const std::string& text) {
  for (auto it = unsetVariables_.begin(); it != unsetVariables_.end();) {
    // A plain substring search for the whole name, delimiters included.
    if (text.find(it->first) == std::string::npos) {
      ++it;
      continue;
    }
    const std::string place = CurrentPlace();
    Say(mkWarning, it->first + " has no value" + (place.empty() ? "" : " (" + place + ")") + ": " + it->second +
                       " is empty; point it at the game with a set line or in the registry");
    // erase returns the next position, which keeps the loop valid.
    it = unsetVariables_.erase(it);  // once is enough
  }
}

std::set<std::string> scnparser::GameCodesWithoutFolder() const {
  std::set<std::string> games;
  for (const auto& [name, where] : unsetVariables_) {
    // Only names listed in gameVariables count; the set merges duplicate games.
    if (auto game = gameVariables.find(name); game != gameVariables.end()) games.insert(game->second);
  }
  return games;
}

std::string scnparser::ExpandVariables(const std::string& text) const {
  std::string result;
  ExpandWithinLimit(text, result);
  return result;
}

bool scnparser::ExpandWithinLimit(const std::string& text, std::string& result) const {
  result = text;
  // Expansion follows definition order: if A's value holds B's name and B is defined after A, the
  // pass for B expands it; if B came first, the name stays.
  for (const TVariable& variable : variables) {
    const std::string& name = variable.name;
    // An empty name would match at every position without advancing.
    if (name.empty()) continue;
    size_t pos = result.find(name);
    if (pos == std::string::npos) continue;
    // Built in one pass (replacing in place costs the rest of the text per
    // match). The search goes on after each name, never inside an inserted
    // value, so a value holding the name itself is not expanded again.
    std::string expanded;
    size_t size = result.size(), done = 0;
    for (; pos != std::string::npos; pos = result.find(name, done)) {
      // The size is tracked before building: for a 20-byte text with two matches of a 3-byte name
      // and a 10-byte value, it goes 20, 27, 34.
      size = size - name.size() + variable.value.size();
      // On overflow, result keeps only the expansion of the earlier variables.
      if (size > kExpansionFactor * maxVariableLength) return false;
      expanded.append(result, done, pos - done);
      expanded += variable.value;
      done = pos + name.size();
    }
    // The text after the last match.
    expanded.append(result, done, std::string::npos);
    result = std::move(expanded);
  }
  return true;
}

}  // namespace kovra
