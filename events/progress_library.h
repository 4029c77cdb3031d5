#pragma once
// The progress display: binds the progress window library at run time and
// turns section events, progress and the version into calls of its exports.
// A library that is missing, lacks a required export or cannot show a window
// is no error and says nothing: the dispatcher stays disabled and the run
// goes on with the log alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "events/eventer.h"

namespace kovra {

// Binds the library to `eventer` (Enabled becomes true) when setSection,
// setProgress, setTitle and setVersion are all exported and the library can
// show its window; close is optional. Looks first for the library's file in
// `programDirectory`, then in the folder an install puts it in relative to
// the program (InstalledLibraryPath), then by bare file name through the
// system's library search. Then shows the eventer's Title. Does nothing while Enabled. Returns
// Enabled; never raises.
bool LoadProgressBar(TEventer& eventer, const std::string& programDirectory);
// As above, with the directory of the running program.
bool LoadProgressBar(TEventer& eventer);

// Where an install puts the library's `fileName` for a program in
// `programFolder` (ending with a delimiter), e.g. "<folder>../lib/kovra/";
// "" where the install keeps it beside the program.
std::string InstalledLibraryPath(const std::string& programFolder, const std::string& fileName);

// A version number for the window: a decimal integer text (blanks around it
// allowed, an optional sign) that fits 32 bits, or 0 for any other text.
int32_t VersionNumber(std::string_view text);

}  // namespace kovra
