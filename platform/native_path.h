#pragma once
// External paths come from scripts and command lines written on Windows.
// NativePath turns one into a path this system can open: "\" and "/" both
// separate components. On Linux a leading drive letter ("C:") maps through
// the Wine prefix ($WINEPREFIX/dosdevices/c:, default ~/.wine), and an
// existing file or folder is found even when its letter case differs (each
// component falls back to a case-insensitive match when the exact spelling
// does not exist). Parts that do not exist keep the spelling given, so new
// files are created as named. On Windows the path is already the system's:
// only "/" becomes "\", as the file system ignores letter case by itself.
#include <string>

namespace kovra {

#ifdef _WIN32
constexpr char kPathDelimiter = '\\';
#else
constexpr char kPathDelimiter = '/';
#endif

std::string NativePath(const std::string& externalPath);

// NativePath made absolute against the current directory: repeated
// delimiters collapse and "." and ".." components are resolved by name (not
// by following links), as Windows forms a full path. A final delimiter is
// kept. "" stays "".
std::string FullNativePath(const std::string& externalPath);

#ifndef _WIN32
// The Wine prefix whose drives and registry stand in for Windows': the
// folder named by $WINEPREFIX, or ~/.wine when that is unset or empty.
std::string WinePrefix();
#endif

// Why a path that names a drive ("C:\\...") cannot be found through it:
// on Linux, when the Wine prefix or its entry for the drive does not exist,
// a sentence naming the drive and where it was looked for. "" when the path
// names no drive, the drive's folder exists, and always on Windows.
std::string DriveMappingProblem(const std::string& externalPath);

// True for a path that a full path is formed from by putting a folder before
// it: not empty, not starting with "\" or "/", and without a drive prefix
// ("C:").
bool IsRelativePath(const std::string& externalPath);

// Folder part of a path including its final delimiter ("" when none); the
// name part after the last delimiter. Both accept "\" and "/".
std::string ExtractFilePath(const std::string& path);
std::string ExtractFileName(const std::string& path);

}  // namespace kovra
