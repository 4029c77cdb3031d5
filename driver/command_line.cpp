#include "driver/command_line.h"

#include <cctype>

namespace kovra {

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

std::string CommandLine::ParamValue(const std::string& name) const {
  std::string key = "-" + name + "=";
  for (int n = 1; n <= Count(); ++n) {
    const std::string& arg = argv_[static_cast<size_t>(n)];
    if (StartsWithIgnoringCase(arg, key)) return arg.substr(key.size());
  }
  return {};
}

bool CommandLine::ParamExists(const std::string& name) const {
  std::string key = "-" + name;
  for (int n = 1; n <= Count(); ++n) {
    if (StartsWithIgnoringCase(argv_[static_cast<size_t>(n)], key)) return true;
  }
  return false;
}

}  // namespace kovra
