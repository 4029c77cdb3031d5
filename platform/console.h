#pragma once
// The console: standard output (flushed at once) and standard error. Text is
// written without character-set conversion, but never raw: control
// characters are shown as escapes (ConsoleSafeText), so that a name taken
// from a file cannot move the cursor, retitle the window or otherwise drive
// the terminal.
#include <cstddef>
#include <string>
#include <string_view>

namespace kovra {

// Writes ConsoleSafeText(text, true), after wiping the progress line.
void ConsoleOut(std::string_view text);
void ConsoleError(std::string_view text);

// Keeps standard output for one document the program writes there
// (ConsoleDocument): from then on ConsoleOut writes to standard error, as
// ConsoleError does, and no progress line is shown.
void ConsoleOutputToError();
// Writes `utf8` (UTF-8 text, the document of -json) to standard output as it
// is: no escapes, no conversion but where a Windows console needs its
// characters. Never raises.
void ConsoleDocument(std::string_view utf8);

// The progress line: one line of status that standard output shows in place
// when it is a terminal (a console on Windows), below everything printed so
// far. Nothing at all is written when it is not one: a file or a pipe gets
// exactly the messages.
bool ConsoleIsTerminal();
// The terminal's width in characters; 80 when it cannot be told.
size_t ConsoleColumns();
// Shows ConsoleSafeText(text, false) as the progress line, in place of the
// one shown before. The caller keeps it shorter than ConsoleColumns(), so
// that it does not wrap.
void ConsoleProgressLine(std::string_view text);
// Wipes the progress line when one is shown.
void ConsoleClearProgressLine();

// The text with every control character written as "\x" and two lower-case
// hex digits: the C0 controls and DEL, the C1 controls (0x80 to 0x9F) where
// they stand alone, and the UTF-8 forms of the C1 controls (C2 80 to C2 9F).
// Other bytes, valid UTF-8 sequences and 8-bit code-page letters, stay as
// they are. With `keepLineBreaks`, CR, LF and TAB are kept too (text the
// program formats itself); without, they are escaped as well (one line of
// text taken from a file). Never raises.
std::string ConsoleSafeText(std::string_view text, bool keepLineBreaks);

}  // namespace kovra
