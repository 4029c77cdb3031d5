#pragma once
// Texts arrive as 8-bit strings in the system code page, as everything the
// program hands over does; the window shows UTF-16.
#include <string>

namespace qvspbar {

// The text in UTF-16; empty for nullptr. A byte the code page does not define
// becomes the code page's default character. Raises only std::bad_alloc.
std::wstring SystemText(const char* text);

}  // namespace qvspbar
