// Script text and the interpreter on arbitrary bytes: parsing, variables,
// typed values, conditions, jumps and blocks. Lines whose command reaches
// the disk or the registry (file commands, mounts, include, copy, mkdir,
// rmdir, write) are blanked before the run, by the same command word the
// interpreter reads, so nothing is written; registry{} forms read an empty
// scratch prefix.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "events/eventer.h"
#include "platform/wine_registry.h"
#include "scratch_folder.h"
#include "script/scnparser.h"
#include "script/script_text.h"
#include "script/split_fields.h"

namespace {

constexpr std::array<std::string_view, 13> kLeftOut{"-r",        "-a",       "-ar",  "-e",    "-del",
                                                     "mountfs",   "mountbig", "createbig", "include",
                                                     "copy",      "mkdir",    "rmdir",     "write"};

// The command word as scnparser::ExecuteLine takes it: the trimmed line up
// to its first space, without a "|N" archive number.
std::string CommandWord(const std::string& line) {
  const std::string text = kovra::TrimText(line);
  const size_t space = text.find(' ');
  if (space == std::string::npos) return {};
  std::string word = text.substr(0, space);
  if (size_t bar = word.find('|'); bar != std::string::npos) word = kovra::TrimText(word.substr(0, bar));
  return word;
}

bool LeftOut(const std::string& line) {
  const std::string word = CommandWord(line);
  for (std::string_view command : kLeftOut) {
    if (word == command) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string prefix = kovra::fuzz::ScratchFolder("script").string();
  std::vector<std::string> lines =
      kovra::SplitScriptText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::string& line : lines) {
    if (LeftOut(line)) line.clear();
  }
  kovra::TEventer eventer;
  size_t said = 0;
  eventer.OnEvent = [&](const void*, kovra::TMessageKind, const std::string& text) { said += text.size(); };
  kovra::scnparser parser;
  parser.eventer = &eventer;
  parser.registry = kovra::WineRegistry(prefix, prefix);
  // Jumps that never end, and values that double on every pass, stop here
  // rather than at the real limits.
  parser.maxExecutedLines = 2000;
  parser.maxVariableLength = 4096;
  parser.RunLines(lines);
  for (const kovra::TVariable& variable : parser.variables) parser.ExpandVariables(variable.value);
  return 0;
}
