/*
 * Reads the history limits from configuration variables through the script parser, and builds the
 * text that names a run in the history.
 */
#include "driver/history_options.h"

#include "driver/program.h"
#include "platform/error.h"
#include "script/integer_text.h"
#include "script/scnparser.h"

namespace kovra {
namespace {

uint64_t Setting(const Program& program, const char* variable, const char* element, uint64_t fallback) {
  if (!program.Parser) return fallback;
  const std::string text = program.Parser->ExpandVariables(variable);
  // A variable that comes back unexpanded or empty keeps the fallback. An unreadable or negative
  // value raises Error.
  if (text == variable || text.empty()) return fallback;
  std::optional<int32_t> value = ReadIntegerText(text);
  if (!value || *value < 0) {
    throw Error("Invalid history limit <" + std::string(element) + ">" + text + "</" + element +
                "> in the configuration: a whole number from 0 up is expected");
  }
  return static_cast<uint64_t>(*value);
}

}  // namespace

HistoryLimits HistoryLimitsOf(const Program& program) {
  HistoryLimits limits;
  limits.Runs = Setting(program, "$_HISTORYRUNS$", "runs", limits.Runs);
  // The byte default is shifted down by 20 to act as a megabyte fallback, and the result is
  // shifted back up. For example, a setting of 100 gives 100 << 20 = 104857600 bytes.
  limits.Bytes = Setting(program, "$_HISTORYMEGABYTES$", "megabytes", limits.Bytes >> 20) << 20;
  return limits;
}

std::string WhatRan(const Program& program) {
  if (!program.ScriptFile.empty()) return program.ScriptFile;
  std::string text = "kovra";
  for (const std::string& arg : program.Cmd.Given()) {
    // Arguments containing a space are wrapped in double quotes, so -x and a b give: kovra -x "a
    // b".
    text += arg.find(' ') == std::string::npos ? " " + arg : " \"" + arg + "\"";
  }
  return text;
}

}  // namespace kovra
