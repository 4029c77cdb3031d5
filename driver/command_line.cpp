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

bool CommandLine::IsScriptWithOptions() const {
  if (Count() < 2 || Arg(1).empty() || Arg(1)[0] == '-') return false;
  for (int n = 2; n <= Count(); ++n) {
    const std::string& arg = argv_[static_cast<size_t>(n)];
    bool option = false;
    for (const char* prefix : {"-gametype=", "-fshhashing=", "-config=", "-freespace=", "-showprogress"}) {
      option = option || StartsWithIgnoringCase(arg, prefix);
    }
    if (!option) return false;
  }
  return true;
}

}  // namespace kovra
