#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/line_origins.h"
#include "script/scnparser.h"
#include "script/script_text.h"
#include "script/split_fields.h"

namespace kovra {

namespace {

// The name under which the driver runs lines it wrote itself; such a run is
// not announced as a script.
constexpr const char* kTemporaryScript = "~tmpscript";

bool Contains(const std::string& line, const char* part) { return line.find(part) != std::string::npos; }

// An "else" line: the keyword as the whole line or as its command word.
bool IsElseLine(const std::string& rawLine) {
  std::string text = TrimText(rawLine);
  if (text == "else") return true;
  size_t space = text.find(' ');
  if (space == std::string::npos) return false;
  std::string word = text.substr(0, space);
  return TrimText(word.substr(0, word.find('|'))) == "else";
}

int32_t ProgressValue(size_t value) { return static_cast<int32_t>(std::min<size_t>(value, INT32_MAX)); }


}  // namespace

scnparser::scnparser() { SetScriptFolder(NormalizePath(CurrentDirectory(), true)); }

bool scnparser::RunScriptFile(const std::string& fileName) {
  const bool announced = fileName != kTemporaryScript;
  if (!FileExists(fileName)) {
    if (announced) Say(mkWarning, "File not found: " + fileName);
    return false;
  }
  Say(mkHeading, "Loading " + fileName);
  try {
    ScriptFileText text = ReadScriptFile(fileName);
    if (!text.encoding.empty()) Say(mkNote, fileName + " is read as " + text.encoding);
    lines = std::move(text.lines);
    scriptFileName = fileName;
  } catch (const Error& error) {
    // It is there and cannot be read: not a missing script.
    Say(mkFatal, error.what());
    runFailed = true;
    return false;
  }
  runFile_ = fileName;
  RunLines(lines);
  runFile_.clear();
  // With tasks recorded the run goes on in the engine, which reports the rest.
  if (announced && tasks.empty() && !runFailed) Say(mkNote, "Script done: " + fileName);
  return true;
}

void scnparser::RunLines(std::vector<std::string>& runningLines) {
  Say(mkSection, "parse");
  const bool fromFile = &runningLines == &lines && !scriptFileName.empty();
  LineOrigins origins(fromFile ? scriptFileName : kGeneratedLines, runningLines.size());
  // Commands name the line they run on in their messages.
  struct RunningList {
    scnparser& parser;
    ~RunningList() {
      parser.runningLines_ = nullptr;
      parser.origins_ = nullptr;
    }
  } running{*this};
  runningLines_ = &runningLines;
  origins_ = &origins;
  uint64_t executed = 0;
  lineFiles_.assign(runningLines.size(), runFile_);
  // The count is read afresh for every line: includes insert lines.
  for (size_t position = 0; position < runningLines.size(); ++position) {
    if (executed == maxExecutedLines) {
      // Jumps that never end would otherwise run forever, and fill the disk
      // when the loop writes to the log.
      Say(mkFatal, "The script has run " + std::to_string(executed) + " lines without ending, now at " +
                       origins.Describe(position) + ": " + TrimText(runningLines[position]) +
                       "; the run ends here");
      runFailed = true;
      break;
    }
    ++executed;
    ReportProgress(eventer, ProgressValue(position), ProgressValue(runningLines.size()));
    linePosition_ = position;
    UpdateScriptFolder();
    ControlSignal signal = ExecuteLine(runningLines[position]);
    if (runFailed) break;
    const size_t signalPosition = position;
    switch (signal.kind) {
      case SignalKind::None: break;
      case SignalKind::Goto: position = JumpTo(runningLines, position, signal.argument); break;
      case SignalKind::Include: {
        const size_t before = runningLines.size();
        position = Include(runningLines, position, signal.argument);
        origins.Inserted(position + 1, runningLines.size() - before, signal.argument);
        break;
      }
      case SignalKind::If:
        if (signal.argument == "false") position = SkipBlock(runningLines, position, true);
        break;
      case SignalKind::Else: position = SkipBlock(runningLines, position, false); break;
      case SignalKind::Break: position = runningLines.size(); break;
    }
    if (position == runningLines.size() && (signal.kind == SignalKind::If || signal.kind == SignalKind::Else)) {
      // The skip ran off the end: often a comment inside the block that
      // holds "if " and so opens a level no endif closes.
      Report(eventer, this, mkWarning, std::string("No endif found for the ") + (signal.kind == SignalKind::If ? "if" : "else") +
                         " at " + origins.Describe(signalPosition) + "; the rest of the script is skipped");
    }
  }
  ReportProgress(eventer, ProgressValue(runningLines.size()), ProgressValue(runningLines.size()));
}

size_t scnparser::JumpTo(const std::vector<std::string>& runningLines, size_t position, const std::string& label) {
  for (size_t i = 0; i < runningLines.size(); ++i) {
    if (TrimText(runningLines[i]) == label) return i;
  }
  Say(mkWarning, "Label missing: " + label);
  return position;
}

size_t scnparser::Include(std::vector<std::string>& runningLines, size_t position, const std::string& path) {
  std::vector<std::string> included;
  try {
    ScriptFileText text = ReadScriptFile(path);
    if (!text.encoding.empty()) Say(mkNote, path + " is read as " + text.encoding);
    included = std::move(text.lines);
  } catch (const Error& error) {
    // A file that is not there is left out; one that is there and cannot be
    // read would leave the script running without its lines.
    if (!FileExists(path)) {
      Say(mkWarning, "Including failed: " + std::string(error.what()));
      return position;
    }
    Say(mkFatal, "Including failed: " + std::string(error.what()));
    runFailed = true;
    return runningLines.size();
  }
  if (included.size() > kMaxRunningLines - std::min(kMaxRunningLines, runningLines.size())) {
    // An include that repeats itself would otherwise grow the run until
    // memory runs out.
    Say(mkFatal, "Including " + path + " would make the script longer than " + std::to_string(kMaxRunningLines) +
                     " lines; the run ends here");
    runFailed = true;
    return runningLines.size();
  }
  runningLines.insert(runningLines.begin() + static_cast<std::ptrdiff_t>(position + 1), included.begin(),
                      included.end());
  if (lineFiles_.size() >= position + 1) {
    lineFiles_.insert(lineFiles_.begin() + static_cast<std::ptrdiff_t>(position + 1), included.size(), path);
  }
  return position;
}

void scnparser::UpdateScriptFolder() {
  const std::string folder = RunningLineFolder();
  if (scriptFolderSet_ && folder == scriptFolderSource_) return;
  scriptFolderSet_ = true;
  scriptFolderSource_ = folder;
  SetScriptFolder(NormalizePath(folder.empty() ? CurrentDirectory() : folder, true));
}

void scnparser::SetScriptFolder(const std::string& folder) {
  auto it = std::find_if(variables.begin(), variables.end(), [](const TVariable& v) { return v.name == kScriptFolderVariable; });
  if (it == variables.end()) variables.push_back(TVariable{kScriptFolderVariable, folder, false});
  else it->value = folder;
}

std::string scnparser::RunningLineFolder() const {
  return linePosition_ < lineFiles_.size() ? ExtractFilePath(lineFiles_[linePosition_]) : std::string();
}

// The block scan works on the raw lines, comments included: a line holding
// "if " opens a level and one holding "endif" closes one. A false condition
// (`fromIf`, starting at the if line itself) stops at the matching endif or
// at an else line of its own level; an else reached in the true branch skips
// to the matching endif. Returns the line the run continues after, or the
// end of the list when no such line exists.
size_t scnparser::SkipBlock(const std::vector<std::string>& runningLines, size_t position, bool fromIf) {
  int depth = fromIf ? -1 : 0;
  size_t scan = fromIf ? position : position + 1;
  for (; scan < runningLines.size(); ++scan) {
    const std::string& line = runningLines[scan];
    const bool closes = Contains(line, "endif");
    if (closes && depth <= 0) break;
    if (fromIf && scan != position && depth <= 0 && IsElseLine(line)) break;
    if (Contains(line, "if ")) ++depth;
    if (closes) --depth;
  }
  return scan;
}

}  // namespace kovra
