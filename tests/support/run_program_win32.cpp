// Running a program on Windows: CreateProcess with its output and error
// streams sent to files, as the POSIX version does with fork and exec.
#include <windows.h>

#include <cwctype>
#include <map>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kovra::test {

namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

// One argument quoted so that the C run-time of the child splits it back
// out unchanged: backslashes double only before a quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
    else line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// The current environment with `changes` applied, as CreateProcess takes it.
std::wstring EnvironmentBlock(const std::vector<std::string>& changes) {
  auto upper = [](std::wstring name) {
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  std::map<std::wstring, std::wstring> settings;  // by upper-case name, as Windows compares them
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
      std::wstring setting(entry);
      size_t equals = setting.find(L'=', 1);  // "=C:=C:\..." entries start with "="
      if (equals != std::wstring::npos) settings[upper(setting.substr(0, equals))] = setting;
    }
    FreeEnvironmentStringsW(block);
  }
  for (const std::string& change : changes) {
    std::wstring setting = Wide(change);
    size_t equals = setting.find(L'=');
    if (equals == std::wstring::npos) settings.erase(upper(setting));
    else settings[upper(setting.substr(0, equals))] = setting;
  }
  std::wstring block;
  for (const auto& [name, setting] : settings) block += setting + L'\0';
  block += L'\0';
  return block;
}

HANDLE InheritableFile(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramResult RunChild(const std::string& folder, const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& env, long killAfterMicroseconds) {
  TempDir capture;
  std::string outPath = capture / "out", errPath = capture / "err";
  ProgramResult result;
  std::string startFailure;
  {
    HANDLE out = InheritableFile(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritableFile(errPath, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    std::wstring line;
    AppendQuoted(line, Wide(program));
    for (const std::string& argument : args) {
      line += L' ';
      AppendQuoted(line, Wide(argument));
    }
    // Each run has a temporary folder of its own, so that one run's
    // scratch leftovers never show in another's messages.
    std::vector<std::string> changes{"TMP=" + capture.Path(), "TEMP=" + capture.Path()};
    changes.insert(changes.end(), env.begin(), env.end());
    std::wstring environment = EnvironmentBlock(changes);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Wine now and then refuses to start a process while many start one
    // after another; a few tries tell that apart from a real failure, whose
    // code is kept.
    bool started = false;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      if (attempt > 0) Sleep(200);
      started = CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                               environment.data(), Wide(folder).c_str(), &startup, &process);
      if (!started) startError = GetLastError();
    }
    if (!started) startFailure = "CreateProcess failed with error " + std::to_string(startError) + "\n";
    if (started) {
      if (killAfterMicroseconds >= 0 &&
          WaitForSingleObject(process.hProcess, static_cast<DWORD>(killAfterMicroseconds / 1000)) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
      }
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) result.exitCode = static_cast<int>(code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
    for (HANDLE handle : {out, err, in}) {
      if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
  }
  result.out = ReadText(outPath);
  result.err = ReadText(errPath) + startFailure;
  return result;
}

}  // namespace kovra::test
