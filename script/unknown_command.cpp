// Command words that match no keyword. The language ignores such lines, as
// labels are lines that are no command; a word that looks like a mistyped
// keyword, or one followed by comma-separated fields as a command's
// arguments are, is still named, so that a typo does not leave a mod half
// installed in silence.
#include <cctype>

#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/command_words.h"
#include "script/line_origins.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

namespace {

// "-" and a letter: the shape of the file commands, never of a label.
bool LooksLikeFileCommand(const std::string& word) {
  return word.size() >= 2 && word[0] == '-' && std::isalpha(static_cast<unsigned char>(word[1]));
}

}  // namespace

bool scnparser::IsGotoLabel(const std::string& line) const {
  if (!runningLines_) return false;
  for (const std::string& raw : *runningLines_) {
    const std::string text = TrimText(raw);
    const size_t space = text.find(' ');
    if (space == std::string::npos) continue;
    const std::string word = text.substr(0, space);
    if (TrimText(word.substr(0, word.find('|'))) != "goto") continue;
    if (ExpandVariables(TrimText(text.substr(space + 1))) == line) return true;
  }
  return false;
}

void scnparser::ReportUnknownCommand(const std::string& word, const std::string& line) {
  if (IsCommandKeyword(word)) return;  // a keyword alone on its line, without its arguments
  const bool fileCommand = LooksLikeFileCommand(word);
  // A label is a name; fields after a word are a command's arguments.
  const bool hasFields = line.size() > word.size() && line.find(',', word.size()) != std::string::npos;
  const std::string keyword = NearestKeyword(word);
  if (!fileCommand && !hasFields && keyword.empty()) return;
  if (IsGotoLabel(line)) return;
  const std::string place = CurrentPlace();
  std::string text = "Unknown command '" + word + "'" + (place.empty() ? "" : " (" + place + ")");
  if (!keyword.empty()) text += "; did you mean '" + keyword + "'?";
  // A near miss of another keyword alone on its line only warns: what it
  // leaves undone shows (and is counted) where it shows, as a task without a
  // mounted folder. A line with arguments asked for work that is not done.
  Say(mkWarning, text);
  if (fileCommand || hasFields) CountSkipped(summary);
}

}  // namespace kovra
