#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace kovra {

namespace {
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

void ConsoleOut(std::string_view text) { WriteAll(STDOUT_FILENO, ConsoleSafeText(text, true)); }
void ConsoleError(std::string_view text) { WriteAll(STDERR_FILENO, ConsoleSafeText(text, true)); }

}  // namespace kovra
