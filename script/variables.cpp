#include "script/scnparser.h"

namespace kovra {

void scnparser::SetVariable(const std::string& name, const std::string& value, bool constant) {
  for (TVariable& variable : variables) {
    if (variable.name != name) continue;
    if (!variable.constant) variable.value = value;
    return;
  }
  variables.push_back(TVariable{name, value, constant});
}

std::string scnparser::ExpandVariables(const std::string& text) const {
  std::string result;
  ExpandWithinLimit(text, result);
  return result;
}

bool scnparser::ExpandWithinLimit(const std::string& text, std::string& result) const {
  result = text;
  for (const TVariable& variable : variables) {
    const std::string& name = variable.name;
    if (name.empty()) continue;
    size_t pos = result.find(name);
    if (pos == std::string::npos) continue;
    // Built in one pass (replacing in place costs the rest of the text per
    // match). The search goes on after each name, never inside an inserted
    // value, so a value holding the name itself is not expanded again.
    std::string expanded;
    size_t size = result.size(), done = 0;
    for (; pos != std::string::npos; pos = result.find(name, done)) {
      size = size - name.size() + variable.value.size();
      if (size > kExpansionFactor * maxVariableLength) return false;
      expanded.append(result, done, pos - done);
      expanded += variable.value;
      done = pos + name.size();
    }
    expanded.append(result, done, std::string::npos);
    result = std::move(expanded);
  }
  return true;
}

}  // namespace kovra
