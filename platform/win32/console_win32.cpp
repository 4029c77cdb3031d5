#include <algorithm>
#include <climits>

#include "platform/console.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace kovra {

namespace {

// Characters of the progress line now shown; 0 when none is. The program
// has one thread that prints.
size_t lineLength = 0;
// Standard output holds a document alone (ConsoleOutputToError).
bool outputToError = false;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

bool WriteWide(HANDLE out, std::wstring_view rest) {
  while (!rest.empty()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(rest.size(), 16384));
    if (!::WriteConsoleW(out, rest.data(), chunk, &put, nullptr) || put == 0) return false;
    rest.remove_prefix(put);
  }
  return true;
}

// A console shows characters: the 8-bit text (system code page) goes to it
// as UTF-16, whatever code page the console itself is set to. A file or a
// pipe gets the bytes as they are.
void WriteAll(DWORD which, std::string_view text) {
  const HANDLE out = ::GetStdHandle(which);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || text.empty()) return;
  if (IsConsole(out)) {
    WriteWide(out, win32::WideText(text));
    return;
  }
  while (!text.empty()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), INT_MAX));
    // A closed console is not an error of the run.
    if (!::WriteFile(out, text.data(), chunk, &put, nullptr) || put == 0) return;
    text.remove_prefix(put);
  }
}

}  // namespace

void ConsoleOut(std::string_view text) {
  ConsoleClearProgressLine();
  WriteAll(outputToError ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, ConsoleSafeText(text, true));
}

void ConsoleOutputToError() {
  ConsoleClearProgressLine();
  outputToError = true;
}

// UTF-8, not the system code page: a console gets it as UTF-16 converted
// from UTF-8, a file or a pipe the bytes.
void ConsoleDocument(std::string_view utf8) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE || utf8.empty()) return;
  if (IsConsole(out) && utf8.size() < INT_MAX) {
    const int length = static_cast<int>(utf8.size());
    const int wide = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    if (wide <= 0) return;
    std::wstring text(static_cast<size_t>(wide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, text.data(), wide);
    WriteWide(out, text);
    return;
  }
  while (!utf8.empty()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(utf8.size(), INT_MAX));
    if (!::WriteFile(out, utf8.data(), chunk, &put, nullptr) || put == 0) return;
    utf8.remove_prefix(put);
  }
}

void ConsoleError(std::string_view text) {
  ConsoleClearProgressLine();
  WriteAll(STD_ERROR_HANDLE, ConsoleSafeText(text, true));
}

bool ConsoleIsTerminal() { return IsConsole(::GetStdHandle(STD_OUTPUT_HANDLE)); }

size_t ConsoleColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info)) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<size_t>(columns);
  }
  return 80;
}

// A console without escape sequences: the old line is overwritten with
// blanks where the new one is shorter.
void ConsoleProgressLine(std::string_view text) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (outputToError || !IsConsole(out)) return;
  std::wstring line = win32::WideText(ConsoleSafeText(text, false));
  const size_t length = line.size();
  if (length < lineLength) line.append(lineLength - length, L' ');
  WriteWide(out, L"\r" + line);
  lineLength = std::max<size_t>(length, 1);
}

void ConsoleClearProgressLine() {
  if (lineLength == 0) return;
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  WriteWide(out, L"\r" + std::wstring(lineLength, L' ') + L"\r");
  lineLength = 0;
}

}  // namespace kovra
