/*
 * Runs Xvfb as a child process and learns its display number through a pipe named with -displayfd,
 * so the server picks a free number itself. The constructor never throws: each failure leaves
 * name_ empty with reason_ set. Only a started server keeps pid_ positive, for the destructor to
 * stop and reap.
 */
#include "progressbar/window/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace kovra::test {

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(20);

// Reads the display number Xvfb writes once it accepts connections.
std::string ReadDisplayNumber(int fd) {
  // Collects bytes until a newline and returns what precedes it; a passed 20-second deadline, a
  // poll error, end of file or a read error gives an empty string.
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[32];
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return {};
    text.append(buffer, static_cast<size_t>(got));
  }
  return text.substr(0, text.find('\n'));
}

}  // namespace

XvfbDisplay::XvfbDisplay(int width, int height) {
  int pipeFds[2];
  // O_CLOEXEC keeps both ends from the exec'ed server; the child clears it on the write end alone,
  // so Xvfb inherits just that descriptor.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    reason_ = "no pipe for Xvfb";
    return;
  }
  std::string displayFd = std::to_string(pipeFds[1]);
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  pid_ = ::fork();
  if (pid_ == 0) {
    ::fcntl(pipeFds[1], F_SETFD, 0);  // the server writes its display number here
    int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, 0);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    std::vector<std::string> args = {"Xvfb", "-displayfd", displayFd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("Xvfb", argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (pid_ < 0) {
    ::close(pipeFds[0]);
    reason_ = "cannot start a process for Xvfb";
    return;
  }
  // The parent's write end is already closed, so a child that exits without writing gives end of
  // file at once instead of a wait for the deadline.
  std::string number = ReadDisplayNumber(pipeFds[0]);
  ::close(pipeFds[0]);
  if (number.empty()) {
    int status = 0;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    // 127 is the child's exit code after execvp fails, so it means the Xvfb program could not be
    // run at all.
    reason_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                  ? "Xvfb is not installed (scripts/install_deps.sh installs it)"
                  : "Xvfb did not start";
    return;
  }
  name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace kovra::test
