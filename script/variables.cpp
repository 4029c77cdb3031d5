#include <algorithm>
#include <set>
#include <utility>

#include "script/scnparser.h"

namespace kovra {

void scnparser::SetVariable(const std::string& name, const std::string& value, bool constant) {
  const std::string registryValue = std::exchange(emptyRegistryValue_, std::string());
  auto it = std::find_if(variables.begin(), variables.end(), [&](const TVariable& v) { return v.name == name; });
  if (it == variables.end()) {
    variables.push_back(TVariable{name, value, constant});
  } else if (!it->constant) {
    it->value = value;
  } else {
    return;
  }
  if (value.empty() && !registryValue.empty()) unsetVariables_[name] = registryValue;
  else unsetVariables_.erase(name);
}

void scnparser::ReportUnsetVariables(const std::string& text) {
  for (auto it = unsetVariables_.begin(); it != unsetVariables_.end();) {
    if (text.find(it->first) == std::string::npos) {
      ++it;
      continue;
    }
    const std::string place = CurrentPlace();
    Say(mkWarning, it->first + " has no value" + (place.empty() ? "" : " (" + place + ")") + ": " + it->second +
                       " is empty; point it at the game with a set line or in the registry");
    it = unsetVariables_.erase(it);  // once is enough
  }
}

size_t scnparser::GamesWithoutFolder() const {
  std::set<std::string> games;
  for (const auto& [name, where] : unsetVariables_) {
    if (auto game = gameVariables.find(name); game != gameVariables.end()) games.insert(game->second);
  }
  return games.size();
}

std::string scnparser::ExpandVariables(const std::string& text) const {
  std::string result = text;
  for (const TVariable& variable : variables) {
    if (variable.name.empty()) continue;
    // The search goes on after each inserted value, so a value holding the
    // name itself is inserted once and not expanded again.
    for (size_t pos = result.find(variable.name); pos != std::string::npos;
         pos = result.find(variable.name, pos + variable.value.size())) {
      result.replace(pos, variable.name.size(), variable.value);
    }
  }
  return result;
}

}  // namespace kovra
