#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra::test {

ProgramResult RunKovraInTerminal(const std::string& folder, const std::vector<std::string>& args,
                                 unsigned short columns) {
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
  // Raw: "\n" stays "\n", so what arrives is what the program wrote.
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);
  winsize size{};
  size.ws_col = columns;
  size.ws_row = 40;
  ::ioctl(slave, TIOCSWINSZ, &size);
  TempDir capture;
  const std::string errPath = capture / "err";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(err, 2);
    ::close(slave);
    std::string binary = KOVRA_BINARY;
    std::vector<std::string> copies = args;
    std::vector<char*> argv{binary.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
  ProgramResult result;
  // Read while it runs, so a full terminal buffer never holds it up; the
  // reads end (EIO) once the program's end closed the terminal's last user.
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) {
      result.out.append(buffer, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = ReadText(errPath);
  return result;
}

}  // namespace kovra::test
