#pragma once
// Texts arrive as 8-bit strings in the caller's code page; the toolkit shows
// UTF-8 only.
#include <string>

namespace qvspbar {

// The text itself when it is valid UTF-8; otherwise read as Windows-1252 (the
// code page of scripts written on Windows), with any byte that has no meaning
// there shown as a replacement character. Never raises.
std::string DisplayText(const char* text);

}  // namespace qvspbar
