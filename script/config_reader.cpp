/*
 * Loads the configuration in a fixed order, each document merged over what the earlier ones
 * defined. The built-in document comes first, then config.xml beside the program and in the
 * current directory. Then each name in configFiles is read beside the program, and after that each
 * in the current directory. A document that cannot be read is reported as a warning and skipped,
 * and the rest are still read. The Stream overload reads a document whole and hands it to the same
 * merge.
 */
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/path_helpers.h"
#include "script/scnparser.h"

namespace kovra {

// The built-in configuration document (script/xmlconfig.xml, compiled in).
extern const std::string_view kEmbedded_xmlconfig;

namespace {

constexpr const char* kConfigName = "config.xml";

std::string ReadWholeFile(const std::string& path) {
  FileStream file(path, OpenMode::Read);
  std::vector<uint8_t> bytes = file.ReadToEnd();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void scnparser::LoadConfiguration() {
  // Start-up lines go to the log file only and are not counted.
  Say(mkConsoleOff, "");
  Say(mkHeading, "Initalizing parser");
  if (kEmbedded_xmlconfig.empty()) Say(mkFatal, "Internal config missing");
  else ReadConfiguration(kEmbedded_xmlconfig);

  auto readFile = [this](const std::string& path, const std::string& shownName) {
    Say(mkNote, "Loading " + shownName);
    std::string document;
    // readFile catches Error here and only warns, so one unreadable document does not stop the
    // ones after it.
    try {
      document = ReadWholeFile(path);
    } catch (const Error& error) {
      Say(mkWarning, error.what());
      return;
    }
    ReadConfiguration(document);
  };
  // Without the program's own folder, the documents "beside the program"
  // are skipped rather than taken from the current directory.
  const std::string programPath = ProgramPath();
  const std::string programDir = programPath.empty() ? std::string() : ExtractFilePath(NormalizePath(programPath, false));
  if (!programDir.empty() && FileExists(programDir + kConfigName)) {
    readFile(programDir + kConfigName, programDir + kConfigName);
  }
  if (FileExists(kConfigName)) readFile(kConfigName, kConfigName);
  for (const std::string& name : configFiles) {
    if (!programDir.empty() && FileExists(programDir + name)) readFile(programDir + name, programDir + name);
  }
  for (const std::string& name : configFiles) {
    if (FileExists(name)) readFile(name, name);
  }
  // Counted only after every document is read, since a later one may add or change games.
  if (const size_t games = GamesWithoutFolder(); games > 0) {
    Say(mkNote, std::to_string(games) + (games == 1 ? " game has" : " games have") +
                    " no folder in the registry; \"kovra -info\" lists them");
  }
  Say(mkConsoleOn, "");
}

void scnparser::ReadConfiguration(Stream& stream) {
  std::vector<uint8_t> bytes = stream.ReadToEnd();
  ReadConfiguration(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Returns a copy of the first game whose codename equals gameType exactly, letter case included,
// or a default TGame when none matches.
TGame scnparser::CurrentGame() const {
  for (const TGame& game : games) {
    if (game.codename == gameType) return game;
  }
  return TGame{};
}

}  // namespace kovra
