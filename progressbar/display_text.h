#pragma once
// Texts arrive as 8-bit strings in the caller's code page; the toolkit shows
// UTF-8 only.
#include <string>

namespace qvspbar {

// The text itself when it is valid UTF-8; otherwise read as Windows-1252 (the
// code page of scripts written on Windows), or as Latin-1 when it holds one of
// the bytes Windows-1252 leaves unassigned. Never raises.
std::string DisplayText(const char* text);

}  // namespace qvspbar
