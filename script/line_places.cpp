// Messages about a script line name the file and line they are about, and a
// path that was not found says where it was looked for.
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/line_origins.h"
#include "script/scnparser.h"

namespace kovra {

std::string scnparser::CurrentPlace() const {
  if (!origins_ || !runningLines_ || linePosition_ >= runningLines_->size()) return {};
  const LineOrigins::Origin origin = origins_->At(linePosition_);
  return ExtractFileName(origin.source) + ", line " + std::to_string(origin.line);
}

std::string scnparser::ScriptPlace() const {
  // Lines the driver wrote come from the user's command line, which needs no place.
  const std::string place = CurrentPlace();
  return place.rfind(kGeneratedLines, 0) == 0 ? std::string() : place;
}

void scnparser::Say(TMessageKind kind, const std::string& text) {
  const std::string place = kind == mkWarning ? ScriptPlace() : std::string();
  if (place.empty() || text.find("(" + place + ")") != std::string::npos) return Report(eventer, this, kind, text);
  Report(eventer, this, kind, text + " (" + place + ")");
}

std::string scnparser::Here() const {
  const std::string place = ScriptPlace();
  return place.empty() ? std::string() : " (" + place + ")";
}

std::string scnparser::NotFoundHint(const std::string& givenPath) const {
  if (const std::string problem = DriveMappingProblem(givenPath); !problem.empty()) return "; " + problem;
  if (!IsRelativePath(givenPath)) return {};
  return "; a relative path is taken from the current folder, " + NormalizePath(CurrentDirectory(), true) +
         " (" + std::string(kScriptFolderVariable) + " names the script's own folder, " +
         ExpandVariables(kScriptFolderVariable) + ")";
}

}  // namespace kovra
