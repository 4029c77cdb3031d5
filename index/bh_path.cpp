/*
 * Derives the .bh index file name and path for an archive. ReplaceAll and EndsWithBigIgnoringCase
 * support the three rules of BhFileNameFor, and BhPathForArchive joins that name to the archive's
 * folder.
 */
#include "index/bh_path.h"

#include <cctype>

#include "platform/native_path.h"

namespace kovra {

namespace {

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so the replacement is never scanned again and the
  // loop ends even when `to` contains `from`.
  for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
}

bool EndsWithBigIgnoringCase(const std::string& name) {
  if (name.size() < 4) return false;
  const std::string tail = name.substr(name.size() - 4);
  for (size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != ".big"[i]) return false;
  }
  return true;
}

}  // namespace

std::string BhFileNameFor(const std::string& archiveName) {
  std::string name = archiveName;
  // Examples: "data.big" becomes "data.bh", "DATA0.BIG" becomes "DATA0.bh", and "data" becomes
  // "data.bh".
  ReplaceAll(name, ".big", ".bh");
  if (name != archiveName) return name;
  if (EndsWithBigIgnoringCase(name)) return name.substr(0, name.size() - 4) + ".bh";
  return name + ".bh";
}

std::string BhPathForArchive(const std::string& archivePath) {
  return ExtractFilePath(archivePath) + BhFileNameFor(ExtractFileName(archivePath));
}

}  // namespace kovra
