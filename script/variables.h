#pragma once
// Script variables: a named text, optionally constant.
#include <string>
#include <vector>

namespace kovra {

struct TVariable {
  std::string name;   // the whole name, delimiters included ("$dir_fifa10$"); exact, case-sensitive
  std::string value;  // always text
  bool constant = false;  // set: the value never changes again
};
// In definition order, which decides the order of expansion; names unique.
using TVariableArray = std::vector<TVariable>;

}  // namespace kovra
