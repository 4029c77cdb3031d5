// copy, mkdir, rmdir and write act on the disk or the registry the moment
// their line runs. They are not built yet; until they are, a script that
// uses one must not seem to have done its work, so each is a fatal error.
#include "script/scnparser.h"

namespace kovra {

bool scnparser::IsImmediateCommand(const std::string& word) {
  return word == "copy" || word == "mkdir" || word == "rmdir" || word == "write";
}

void scnparser::RunImmediateCommand(const std::string& word, const std::string& /*arguments*/) {
  Say(mkFatal, word + " is not supported yet");
}

}  // namespace kovra
