#pragma once
// The script interpreter: the whole state of a run (variables, the games of
// the configuration, the switches the commands set), the run loop over a
// script's lines with its control flow, variable expansion and typed values,
// and the configuration documents.
//
// Everything is reported through `eventer` (with the interpreter as sender);
// without one, nothing is reported and everything else works the same.
// Problems in scripts and documents are reported, never raised: the public
// operations raise no errors of their own. One thread; a run must not be
// started from inside a command.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/run_summary.h"
#include "engine/task.h"
#include "events/eventer.h"
#include "platform/stream.h"
#include "platform/registry.h"
#include "index/game.h"
#include "script/variables.h"

namespace kovra {

// What a command hands back to the run loop.
enum class SignalKind { None, Goto, Include, If, Else, Break };
struct ControlSignal {
  SignalKind kind = SignalKind::None;
  std::string argument;  // the label, the included file's path, or "true"/"false"
};

// A value computed by Evaluate: text or an integer.
using TValue = std::variant<std::string, int32_t>;
// An integer as its decimal digits ("-" first when negative); text as it is.
std::string ValueText(const TValue& value);

// The text between the braces of a typed form ("string{abc}" gives "abc");
// "" unless the text splits at its braces into exactly two fields.
std::string BraceArgument(std::string_view text);

// A run's lines may grow through includes up to this many; an include that
// would pass it ends the run.
constexpr size_t kMaxRunningLines = 1'000'000;
// A run ends after executing this many lines (real scripts run thousands),
// so that jumps that never end cannot run forever.
constexpr uint64_t kMaxExecutedLines = 10'000'000;
// The longest value a variable may get (real values are paths and names):
// a "set" whose value names the variable twice doubles it on every pass of
// a loop, and would exhaust memory long before the line limit. Such a set
// ends the run, as does a line whose variables would expand it to more than
// kExpansionFactor times that length.
constexpr size_t kMaxVariableLength = size_t{1} << 20;
constexpr size_t kExpansionFactor = 16;

class LineOrigins;

// The predefined variable that holds the folder of the script file the line
// being run came from (an included file's own folder), with a final
// delimiter; for lines of no file, the current folder.
inline constexpr const char* kScriptFolderVariable = "$scriptfolder$";

class scnparser {
 public:
  scnparser();

  // --- Runs (control flow) ---
  // Loads the file's lines into `lines` and runs them. A missing file is
  // reported ("File not found: "), one that cannot be read with the reason;
  // "~tmpscript" runs without the reports. "Script done: " is reported only
  // when no task is recorded: otherwise the engine's run follows. Returns
  // false when the file was missing or could not be read (nothing ran).
  bool RunScriptFile(const std::string& fileName);
  // Runs the list; includes insert lines into it, up to kMaxRunningLines.
  // A run that has executed `maxExecutedLines` lines is ended with a fatal
  // message naming the file and line it was at, as is one that sets a
  // variable longer than maxVariableLength, and one whose source folder is
  // there and cannot be read. These ends set `runFailed`.
  // A false block (or an else's) that finds no endif before the end of the
  // list ends the run with a warning naming the line where the skip began.
  void RunLines(std::vector<std::string>& runningLines);
  // Executes one line and returns its control signal.
  ControlSignal ExecuteLine(const std::string& line);

  // --- Variables and typed values ---
  // Appends a new variable, or changes the value of an existing one unless
  // it is constant. An existing entry's constant flag never changes.
  void SetVariable(const std::string& name, const std::string& value, bool constant);
  // Replaces every variable name in `text` by its value, one pass over the
  // table in definition order. Undefined names stay as written. Expansion
  // stops where the text would grow past kExpansionFactor *
  // maxVariableLength.
  std::string ExpandVariables(const std::string& text) const;
  // The same into `result`; false when it stopped at that length.
  bool ExpandWithinLimit(const std::string& text, std::string& result) const;
  // Plain text (trimmed), or registry{root:key:value}, string{text},
  // integer{text} or exists{path}, recognised by the start of the text,
  // ignoring case.
  TValue Evaluate(const std::string& text);

  // --- Configuration ---
  void AddConfigFile(const std::string& name) { configFiles.push_back(name); }
  // Reads the built-in document, then "config.xml" beside the program and
  // in the current directory, then the added files; later ones override.
  void LoadConfiguration();
  // Reads one document and merges it. A document that cannot be read
  // completely is reported ("config.xml is not well formed"); what was
  // merged before the failure stays. Errors of reading the stream itself
  // pass through. Text is taken as UTF-8 (other encodings the document
  // declares are converted to it).
  void ReadConfiguration(Stream& stream);
  void ReadConfiguration(std::string_view document);
  // A copy of the game whose code name equals `gameType`; all empty if none.
  TGame CurrentGame() const;
  // Warns once for each variable named in `text` whose value was to come
  // from the registry and is empty there: the script uses a folder that is
  // not known.
  void ReportUnsetVariables(const std::string& text);
  // The code names of the games with a folder variable that the registry
  // left empty, and how many there are.
  std::set<std::string> GameCodesWithoutFolder() const;
  size_t GamesWithoutFolder() const { return GameCodesWithoutFolder().size(); }

  // --- Recorded work ---
  // The file commands (-r, -a, -ar, -e, -del) append to `tasks`, mountbig and
  // createbig to `mounts`; mountfs, disablebh, fshhashing, fshhash and
  // gametype set the fields below. Problems are reported as warnings and
  // record nothing. copy, mkdir, rmdir and write act at once; a failure is
  // a warning with its reason; under `preview` they are only reported
  // ("Would run: " + the command), and nothing is done.
  // Appends a copy of the task (its data is never copied), noting the line
  // that recorded it.
  void AddTask(const TTask& task);
  // True when a replace, add or add-or-replace task with exactly this
  // bigName and operation was recorded; false for any other operation.
  bool TaskExists(const std::string& name, uint8_t operation) const;
  // The first replace, add or add-or-replace task for this entry (decoded
  // name) of this target (archive id, "" for the game folder).
  std::optional<size_t> FindChange(const std::string& bigName, const std::string& bigId) const;

  // The state of a run (read by the driver and the engine).
  TVariableArray variables;
  TTaskArray tasks;                 // file operations, in script order
  TBigMountArray mounts;            // loose archives ("mountbig", "createbig")
  std::string fsRoot;               // the game file system ("mountfs"); empty: none
  std::vector<std::string> lines;   // the lines of the script file being run
  bool bhEnabled = true;
  uint8_t fshMode = 2;
  std::string fshHash;
  std::string gameType;
  std::string defaultGame;
  std::string defaultScript = "default.txt";
  TEventer* eventer = nullptr;      // not owned
  // Counts the lines whose work is skipped (each named by a warning); not
  // owned; none: nothing is counted.
  TRunSummary* summary = nullptr;
  TGameArray games;
  std::vector<std::string> configFiles;
  // The variables that games' elements define, with the game's code name.
  std::map<std::string, std::string> gameVariables;
  // Where registry{} forms read and write writes; on Linux a test may point
  // it at another Wine prefix.
  Registry registry;
  // The most lines one run executes, the longest variable; lowered only by tests.
  uint64_t maxExecutedLines = kMaxExecutedLines;
  size_t maxVariableLength = kMaxVariableLength;
  // Set when a run was ended by a fatal condition: what it recorded is
  // incomplete.
  bool runFailed = false;
  // Set for a preview: the commands that act at once only say what they
  // would do. The file commands record as always (the engine previews them).
  bool preview = false;
  // How -e tasks write their entries (TTask::decompress, createPaths): the
  // command line's -decompress and -create_paths.
  bool extractDecompress = false;
  bool extractCreatePaths = false;
  // Every copy, mkdir, rmdir and write command that ran (or, in a preview,
  // would have run), in order, as its word and its arguments with the
  // variables expanded; it stays the same whether the command succeeded.
  std::vector<std::string> immediateCommands;

 private:
  // A warning names the script line being executed, at its end unless the
  // text names it already.
  void Say(TMessageKind kind, const std::string& text);
  // A warning for work of the line that is not recorded: counted as skipped.
  void Skip(const std::string& text) {
    Say(mkWarning, text);
    CountSkipped(summary);
  }
  // " (s.txt, line 3)" for the line being executed; "" outside a run.
  std::string Here() const;
  // What a warning about a path of the script that was not found adds: why
  // a drive letter led nowhere, or, for a relative path, the folder it was
  // taken from and that $scriptfolder$ names the script's own.
  std::string NotFoundHint(const std::string& givenPath) const;

  // The file whose lines `lines` holds, named in messages about them.
  std::string scriptFileName;

  // Run loop helpers: each returns the position the loop continues after.
  size_t JumpTo(const std::vector<std::string>& runningLines, size_t position, const std::string& label);
  size_t Include(std::vector<std::string>& runningLines, size_t position, const std::string& path);
  // The folder of the file the running line came from ("" for lines the
  // driver wrote), where an include with a relative path looks second.
  std::string RunningLineFolder() const;
  // Points kScriptFolderVariable at the running line's folder.
  void UpdateScriptFolder();
  void SetScriptFolder(const std::string& folder);
  static size_t SkipBlock(const std::vector<std::string>& runningLines, size_t position, bool fromIf);

  // "s.txt, line 3" for the line being executed; "" outside a run.
  std::string CurrentPlace() const;
  // The same, but "" for lines the driver wrote.
  std::string ScriptPlace() const;
  // A command word that is no keyword: a warning when it begins with "-"
  // (counted as skipped: a file command was meant) or is a near miss of a
  // keyword, unless a goto of the running list names the line as a label.
  void ReportUnknownCommand(const std::string& word, const std::string& line);
  bool IsGotoLabel(const std::string& line) const;

  // Commands.
  ControlSignal RunCommand(const std::string& word, const std::string& arguments, int32_t bigNumber,
                           const std::string& line);
  // Breaks the run when the value would be too long (maxVariableLength).
  ControlSignal CommandSet(const std::string& arguments);
  // Ends the run after a fatal message that `what` grew too long.
  ControlSignal TooLong(const std::string& what, size_t limit);
  ControlSignal CommandIf(const std::string& arguments);
  ControlSignal CommandInclude(const std::string& arguments);

  // File commands: they record tasks for the engine.
  void CommandAddOrReplace(uint8_t operation, const std::string& arguments, int32_t bigNumber);
  void CommandExtract(const std::string& arguments, int32_t bigNumber);
  void CommandDelete(const std::string& arguments, int32_t bigNumber);
  // False, with the warning, when the task has neither a file system nor
  // an archive id to go to.
  bool HasTarget(const std::string& bigId);
  // True when some loose archive was declared with exactly this id.
  bool IdKnown(const std::string& bigId) const;

  // The game file system and loose archives.
  void CommandMountFs(const std::string& arguments);
  void CommandMountBig(const std::string& arguments, bool create);

  // Switches that steer the engine.
  void CommandDisableBh();
  void CommandFshHashing(const std::string& mode);
  void CommandGameType(const std::string& codename);
  void CommandProgressBar(const std::string& value);

  // The file each line of the running list came from, kept beside it while
  // includes insert lines, and the position of the line being executed.
  std::string runFile_;
  std::vector<std::string> lineFiles_;
  size_t linePosition_ = 0;
  // The folder kScriptFolderVariable was last taken from ("" for the
  // current folder).
  std::string scriptFolderSource_;
  bool scriptFolderSet_ = false;
  // The list RunLines runs and where its lines came from; null outside it.
  const std::vector<std::string>* runningLines_ = nullptr;
  const LineOrigins* origins_ = nullptr;
  // Variables whose registry value was empty when they were set, with the
  // registry value they were read from.
  std::map<std::string, std::string> unsetVariables_;
  // The registry value the last Evaluate found empty ("" for none), taken
  // by the SetVariable that follows it.
  std::string emptyRegistryValue_;
  bool readingConfiguration_ = false;

  // CurrentPlace() of the line that recorded each task, beside `tasks`.
  std::vector<std::string> taskPlaces_;

  // Commands that act on the disk or the registry at once: noted in
  // immediateCommands, then run, or in a preview only named.
  void RunImmediateCommand(const std::string& word, const std::string& arguments);
  void CommandCopy(const std::string& arguments);
  void CommandMkdir(const std::string& arguments);
  void CommandRmdir(const std::string& arguments);
  void CommandWrite(const std::string& arguments);
};

}  // namespace kovra
