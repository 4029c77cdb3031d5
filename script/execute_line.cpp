#include "script/integer_text.h"
#include "platform/path_helpers.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

namespace {

// In one pass: replacing in place costs the rest of the text per match.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
  std::string result;
  size_t done = 0;
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, done)) {
    result.append(text, done, pos - done);
    result += to;
    done = pos + from.size();
  }
  result.append(text, done, std::string::npos);
  return result;
}

// Keywords that also count when they are the whole line.
bool IsBareKeyword(const std::string& text) { return text == "disablebh" || text == "break" || text == "else"; }

}  // namespace

ControlSignal scnparser::ExecuteLine(const std::string& line) {
  const std::string text = TrimText(line);
  if (text.size() < 3 || text[0] == ';') return {};

  std::string word, arguments = text;
  if (size_t space = text.find(' '); space != std::string::npos) {
    word = text.substr(0, space);
    arguments = TrimText(text.substr(space + 1));
  }
  // set expands its value itself, and never its name.
  if (word == "set") {
    const size_t comma = arguments.find(',');
    if (comma != std::string::npos) ReportUnsetVariables(arguments.substr(comma + 1));
    return CommandSet(arguments);
  }
  // A condition or a message may look at an empty folder variable; work
  // that takes one as a path goes wrong.
  if (word != "if" && word != "trace" && word != "break") ReportUnsetVariables(arguments);
  if (std::string expanded; ExpandWithinLimit(arguments, expanded)) {
    arguments = std::move(expanded);
  } else {
    return TooLong("The line's text", kExpansionFactor * maxVariableLength);
  }

  int32_t bigNumber = -1;
  if (size_t bar = word.find('|'); bar != std::string::npos) {
    std::string numberText = TrimText(word.substr(bar + 1));
    word = TrimText(word.substr(0, bar));
    std::optional<int32_t> number = ReadIntegerText(numberText);
    if (number && *number >= 0 && *number <= 99) bigNumber = *number;
    else Say(mkWarning, "Invalid big number: zdata_" + numberText + ".big");
  }
  if (word.empty() && IsBareKeyword(text)) word = text;
  return RunCommand(word, arguments, bigNumber, text);
}

ControlSignal scnparser::RunCommand(const std::string& word, const std::string& arguments, int32_t bigNumber,
                                    const std::string& line) {
  if (word == "set") {
    return CommandSet(arguments);  // only reached as "set|N": the argument text is already expanded
  } else if (word == "if") {
    return CommandIf(arguments);
  } else if (word == "else") {
    return {SignalKind::Else, {}};
  } else if (word == "goto") {
    return {SignalKind::Goto, arguments};
  } else if (word == "include") {
    return CommandInclude(arguments);
  } else if (word == "break") {
    Say(mkBreak, arguments);
    return {SignalKind::Break, {}};
  } else if (word == "trace") {
    Say(mkTrace, arguments);
  } else if (word == "-r") {
    CommandAddOrReplace(opReplace, arguments, bigNumber);
  } else if (word == "-a") {
    CommandAddOrReplace(opAdd, arguments, bigNumber);
  } else if (word == "-ar") {
    CommandAddOrReplace(opAddOrReplace, arguments, bigNumber);
  } else if (word == "-e") {
    CommandExtract(arguments, bigNumber);
  } else if (word == "-del") {
    CommandDelete(arguments, bigNumber);
  } else if (word == "mountfs") {
    CommandMountFs(arguments);
  } else if (word == "mountbig") {
    CommandMountBig(arguments, false);
  } else if (word == "createbig") {
    CommandMountBig(arguments, true);
  } else if (word == "disablebh") {
    CommandDisableBh();
  } else if (word == "fshhashing") {
    CommandFshHashing(arguments);
  } else if (word == "fshhash") {
    fshHash = arguments;  // cut to its first characters only when a task takes it
  } else if (word == "gametype") {
    CommandGameType(arguments);
  } else if (word == "progressbar") {
    CommandProgressBar(arguments);
  } else if (word == "copy" || word == "mkdir" || word == "rmdir" || word == "write") {
    RunImmediateCommand(word, arguments);
  } else if (word != "endif") {
    // "endif" only marks the end of a block; any other word does nothing,
    // but a likely typo is named. A line without a space is its own word,
    // up to a tab.
    ReportUnknownCommand(word.empty() ? line.substr(0, line.find('\t')) : word, line);
  }
  return {};
}

void scnparser::RunImmediateCommand(const std::string& word, const std::string& arguments) {
  const std::string command = word + " " + arguments;
  immediateCommands.push_back(command);
  if (preview) {
    Say(mkDetail, "Would run: " + command);
    return;
  }
  if (word == "copy") CommandCopy(arguments);
  else if (word == "mkdir") CommandMkdir(arguments);
  else if (word == "rmdir") CommandRmdir(arguments);
  else CommandWrite(arguments);
}

ControlSignal scnparser::CommandSet(const std::string& arguments) {
  std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  std::string expanded;
  if (!ExpandWithinLimit(FieldAt(fields, 1), expanded)) return TooLong("The value of " + FieldAt(fields, 0), kExpansionFactor * maxVariableLength);
  std::string value = ValueText(Evaluate(expanded));
  // A variable without a name could never be expanded: none is made.
  if (FieldAt(fields, 0).empty()) return {};
  if (value.size() > maxVariableLength) return TooLong("The value of " + fields[0], maxVariableLength);
  SetVariable(fields[0], value, false);
  return {};
}

ControlSignal scnparser::TooLong(const std::string& what, size_t limit) {
  Say(mkFatal, what + " would be longer than " + std::to_string(limit) + " bytes; the run ends here");
  runFailed = true;
  return {SignalKind::Break, {}};
}

ControlSignal scnparser::CommandIf(const std::string& arguments) {
  const std::string marked = ReplaceAll(ReplaceAll(arguments, "==", "\x02"), "!=", "\x03");
  bool equality = true;
  std::vector<std::string> operands = SplitFields(marked, "\x02");
  if (operands.size() != 2) {
    equality = false;
    operands = SplitFields(marked, "\x03");
    if (operands.size() != 2) return {};
  }
  const std::string a = ValueText(Evaluate(operands[0]));
  const std::string b = ValueText(Evaluate(operands[1]));
  const bool holds = (a == b) == equality;
  Say(mkNote, "\"" + a + (equality ? " == " : " != ") + b + "\" is " + (holds ? "true" : "false"));
  return {SignalKind::If, holds ? "true" : "false"};
}

ControlSignal scnparser::CommandInclude(const std::string& arguments) {
  std::string path = NormalizePath(arguments, false);
  // A script run from another folder finds its neighbours too.
  if (!FileExists(path) && IsRelativePath(arguments) && !RunningLineFolder().empty()) {
    std::string beside = NormalizePath(RunningLineFolder() + arguments, false);
    if (FileExists(beside)) path = beside;
  }
  if (!FileExists(path)) {
    Say(mkWarning, "Including failed: " + path + " not found");
    return {};
  }
  Say(mkNote, "Including " + path);
  return {SignalKind::Include, path};
}

}  // namespace kovra
