/*
 * Runs a program with fork and execv on POSIX. Its output and error go to files in a fresh
 * temporary folder, and its input comes from /dev/null. After waitpid, the files are read into a
 * ProgramResult. RunChild sends SIGKILL after the delay, and RunKovraSignalledAfter sends the
 * chosen signal to kovra.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/temp_dir.h"

namespace kovra::test {

namespace {

ProgramResult RunSignalled(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, long killAfterMicroseconds, int signal) {
  TempDir capture;
  std::string outPath = capture / "out", errPath = capture / "err";
  pid_t pid = ::fork();
  if (pid == 0) {
    // A child that cannot enter the folder exits with 127, the same code as a failed execv.
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(in, 0);
    // Each run has a temporary folder of its own, so that one run's
    // scratch leftovers never show in another's messages.
    ::setenv("TMPDIR", capture.Path().c_str(), 1);
    // glibc's putenv removes a variable given without "=".
    for (const std::string& setting : env) ::putenv(const_cast<char*>(setting.c_str()));
    // execv takes writable char pointers ending in nullptr, so the program and arguments are
    // copied into strings whose data() can be passed.
    std::vector<char*> argv;
    std::string binary = program;
    argv.push_back(binary.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  // If the child has already ended, it stays unreaped until waitpid, so the pid cannot belong to
  // another process when kill is sent.
  if (killAfterMicroseconds >= 0) {
    ::usleep(static_cast<useconds_t>(killAfterMicroseconds));
    ::kill(pid, signal);
  }
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  // Only a normal exit gives its code; a program ended by the signal reports -1.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  return result;
}

}  // namespace

ProgramResult RunChild(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, long killAfterMicroseconds) {
  return RunSignalled(folder, program, args, env, killAfterMicroseconds, SIGKILL);
}

ProgramResult RunKovraSignalledAfter(const std::string& folder, const std::vector<std::string>& args,
                                     const std::vector<std::string>& env, unsigned delayMicroseconds, int signal) {
  // The unsigned delay converts to a non-negative long, so the signal is always sent unless the
  // program ended first.
  return RunSignalled(folder, KOVRA_BINARY, args, env, delayMicroseconds, signal);
}

}  // namespace kovra::test
