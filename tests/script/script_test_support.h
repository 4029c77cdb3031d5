#pragma once
// Shared pieces of the interpreter tests: an interpreter whose events are
// captured as log-like lines, a scoped environment variable, and a Wine
// prefix fixture with a drive and registry files.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "events/eventer.h"
#include "script/scnparser.h"
#include "support/temp_dir.h"

namespace kovra::test {

// Events as short lines: "NOTE text", "WARNING text"... Section events and
// the console switches are left out.
class CapturingParser {
 public:
  CapturingParser() {
    eventer.OnEvent = [this](const void*, TMessageKind kind, const std::string& text) {
      static const char* const kNames[] = {"HEADING", "DETAIL", "NOTE", "TRACE",   "WARNING",
                                           "FATAL",   "BREAK",  "ON",   "OFF",     "SECTION"};
      if (kind == mkSection || kind == mkConsoleOn || kind == mkConsoleOff) return;
      events.push_back(std::string(kNames[kind]) + " " + text);
    };
    parser.eventer = &eventer;
  }
  std::vector<std::string> Run(std::vector<std::string> lines) {
    events.clear();
    parser.RunLines(lines);
    return events;
  }

  TEventer eventer;
  scnparser parser;
  std::vector<std::string> events;
};

// Points the interpreter's registry at the empty Wine prefix `prefix` on
// Linux, so that nothing outside the test is read. On Windows the registry
// is the system's; tests run in a fresh Wine prefix, which has none of the
// games' keys.
inline void UseEmptyRegistry(scnparser& parser, [[maybe_unused]] const std::string& prefix) {
#ifndef _WIN32
  parser.registry = WineRegistry(prefix);
#else
  (void)parser;
#endif
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(name, value.c_str());
  }
  ~ScopedEnv() { Set(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // nullptr removes the variable. Windows has no empty variables: there an
  // empty value removes it too.
  static void Set(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value ? value : "");
#else
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// A Wine prefix in a temp folder: dosdevices/c: links to the folder
// "drive_c", whose "Program Files/EA Sports/FIFA 10" holds the game; the
// registry names that folder in the 64-bit place of a 32-bit program.
class WinePrefixFixture {
 public:
  WinePrefixFixture() {
    std::filesystem::create_directories(GameFolder());
    std::filesystem::create_directories(dir / "dosdevices");
    std::filesystem::create_directory_symlink(dir / "drive_c", dir / "dosdevices/c:");
    WriteFile(dir / "system.reg",
              std::string("WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n"
                          "[Software\\\\Wow6432Node\\\\EA Sports\\\\FIFA 10] 1600000000\n#time=1d6a\n"
                          "\"Install Dir\"=\"C:\\\\Program Files\\\\EA Sports\\\\FIFA 10\"\n\n"));
    WriteFile(dir / "user.reg",
              std::string("WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                          "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
                          "\"Personal\"=\"C:\\\\users\\\\me\\\\Documents\"\n"));
  }
  std::string GameFolder() const { return dir / "drive_c/Program Files/EA Sports/FIFA 10"; }
  // The game folder as kovra names it: through the drive link.
  std::string GameFolderThroughDrive() const { return dir / "dosdevices/c:/Program Files/EA Sports/FIFA 10"; }

  TempDir dir;
};

}  // namespace kovra::test
