#pragma once
// The spellings in which the two systems' consoles and text files differ:
// a line of text ends with LF on Linux and with CR LF on Windows, and the
// program is typed as "kovra" on Linux and "kovra.exe" on Windows. Every
// line the program writes for people (console, log, list files) ends with
// kLineEnd.
namespace kovra {

#ifdef _WIN32
#define KOVRA_LINE_END "\r\n"
inline constexpr const char* kProgramName = "kovra.exe";
#else
#define KOVRA_LINE_END "\n"
inline constexpr const char* kProgramName = "kovra";
#endif
// The macro joins string literals ("a" KOVRA_LINE_END "b").
inline constexpr const char* kLineEnd = KOVRA_LINE_END;

}  // namespace kovra
