#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace kovra {

namespace {

// The program has one thread that prints.
bool lineShown = false;
// Standard output holds a document alone (ConsoleOutputToError).
bool outputToError = false;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return;  // a closed console is not an error of the run
    }
    text.remove_prefix(static_cast<size_t>(put));
  }
}

}  // namespace

void ConsoleOut(std::string_view text) {
  ConsoleClearProgressLine();
  WriteAll(outputToError ? STDERR_FILENO : STDOUT_FILENO, ConsoleSafeText(text, true));
}

void ConsoleOutputToError() {
  ConsoleClearProgressLine();
  outputToError = true;
}

void ConsoleDocument(std::string_view utf8) { WriteAll(STDOUT_FILENO, utf8); }

void ConsoleError(std::string_view text) {
  ConsoleClearProgressLine();
  WriteAll(STDERR_FILENO, ConsoleSafeText(text, true));
}

bool ConsoleIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

size_t ConsoleColumns() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

void ConsoleProgressLine(std::string_view text) {
  if (outputToError || !ConsoleIsTerminal()) return;
  // Back to the line's start, the text, then the rest of the old line erased.
  WriteAll(STDOUT_FILENO, "\r" + ConsoleSafeText(text, false) + "\x1b[K");
  lineShown = true;
}

void ConsoleClearProgressLine() {
  if (!lineShown) return;
  lineShown = false;
  WriteAll(STDOUT_FILENO, "\r\x1b[K");
}

}  // namespace kovra
