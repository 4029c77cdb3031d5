#pragma once
// UTF-8: encoding of single code points, for the readers that decode
// references ("&#x41;", "\x41") into text, and the conversions of 8-bit text
// into UTF-8 for documents other programs read (-json).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

// Appends the UTF-8 bytes of `code` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, uint32_t code);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);

// Text in Windows-1252, the games' code page (names inside archives), as
// UTF-8. Returns false when a byte has no character there (0x81, 0x8D, 0x8F,
// 0x90, 0x9D): `utf8` then holds U+FFFD for each such byte, and the text
// cannot be had back from it.
bool Utf8FromWindows1252(std::string_view text, std::string& utf8);

// The program's own 8-bit text (paths, command lines: UTF-8 on Linux, the
// system code page on Windows) as UTF-8; nothing when it cannot be
// converted without loss. Never raises but for memory.
std::optional<std::string> Utf8FromSystemText(std::string_view text);

}  // namespace kovra
