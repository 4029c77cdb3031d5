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
