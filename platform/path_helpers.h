#pragma once
// Paths as scripts and command lines give them, for the interpreter, the
// driver and the engine.
// They are often written on Windows; results use
// this platform's delimiter (see platform/native_path.h).
#include <string>

namespace kovra {

// "" for "". Otherwise the full path (absolute against the current
// directory, drive letters mapped, existing components found whatever their
// letter case), ending with one delimiter when `forceDirectory` is true or
// the path names an existing folder, and with none otherwise. Never raises.
std::string NormalizePath(const std::string& path, bool forceDirectory);

// True when the text contains "*" or "?".
bool HasWildcards(const std::string& text);

}  // namespace kovra
