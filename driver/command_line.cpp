#include "driver/command_line.h"

#include <cctype>
#include <string>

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

namespace {

bool IsOption(const std::string& arg, const char* name) {
  return StartsWithIgnoringCase(arg, name) && arg.size() == std::char_traits<char>::length(name);
}

bool IsProgramOption(const std::string& arg) {
  for (const char* prefix : {"-gametype=", "-fshhashing=", "-config=", "-freespace="}) {
    if (StartsWithIgnoringCase(arg, prefix)) return true;
  }
  return IsOption(arg, "-showprogress") || IsOption(arg, "-noprogress") || IsOption(arg, "-preview");
}

}  // namespace

CommandLine::CommandLine(std::vector<std::string> argv) : all_(std::move(argv)) {
  for (size_t n = 0; n < all_.size(); ++n) {
    if (n < 2 || !IsProgramOption(all_[n])) argv_.push_back(all_[n]);
  }
}

std::string CommandLine::ParamValue(const std::string& name) const {
  std::string key = "-" + name + "=";
  for (size_t n = 1; n < all_.size(); ++n) {
    if (StartsWithIgnoringCase(all_[n], key)) return all_[n].substr(key.size());
  }
  return {};
}

bool CommandLine::ParamExists(const std::string& name) const {
  std::string key = "-" + name;
  for (size_t n = 1; n < all_.size(); ++n) {
    if (StartsWithIgnoringCase(all_[n], key)) return true;
  }
  return false;
}

bool CommandLine::IsScriptWithOptions() const {
  if (all_.size() < 3 || Arg(1).empty() || Arg(1)[0] == '-') return false;
  for (size_t n = 2; n < all_.size(); ++n) {
    if (!IsProgramOption(all_[n])) return false;
  }
  return true;
}

bool CommandLine::Preview() const {
  for (size_t n = 1; n < all_.size(); ++n) {
    if (IsOption(all_[n], "-preview")) return true;
  }
  return false;
}

}  // namespace kovra
