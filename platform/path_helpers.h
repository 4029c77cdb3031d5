#pragma once
// Paths as scripts and command lines give them, for the interpreter, the
// driver and the engine.
// They are often written on Windows; results use
// this platform's delimiter (see platform/native_path.h).
#include <string>

namespace kovra {

// "" for "". Otherwise the full path (absolute against the current
// directory, drive letters mapped, existing components found whatever their
// letter case), ending with one delimiter when `forceDirectory` is true, the
// path is written with a final "/" or "\", or it names an existing folder,
// and with none otherwise. Never raises.
std::string NormalizePath(const std::string& path, bool forceDirectory);

// True when the path ends with "/" or "\": it names a folder.
bool IsFolderPath(const std::string& path);
// The name of the file or folder the path names, a final delimiter ignored
// ("/x/game/" -> "game"); "" for a root.
std::string LastPathComponent(const std::string& path);

// True when the text contains "*" or "?".
bool HasWildcards(const std::string& text);

}  // namespace kovra
