#include "driver/log.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

constexpr int kMaxLogNumber = 10000;

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

}  // namespace

TLog::TLog() : console_([](std::string_view text) { ConsoleOut(text); }) {}

void TLog::LogOpen(const std::string& folder) {
  Close();
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += kPathDelimiter;
  // A log that another run holds is skipped; a free one is emptied and reused.
  // Taking the lock before emptying makes two runs started together pick
  // different numbers without ever cutting each other's live log.
  std::string lastError;
  for (int n = 0; n < kMaxLogNumber; ++n) {
    std::string name = prefix + "kovra" + std::to_string(n) + ".log";
    try {
      file_ = std::make_unique<FileStream>(name, OpenMode::CreateTruncate, Share::Exclusive);
      fileName_ = name;
      startTime_ = MonotonicSeconds();
      return;
    } catch (const Error& e) {
      // Only a file that exists and cannot be taken moves on to the next
      // number; anything else (no such folder, no rights) will not get better.
      if (!FileExists(name)) throw;
      lastError = e.what();
    }
  }
  throw Error("Cannot create a log file: " + lastError);
}

void TLog::LogOpenFile(const std::string& path) {
  Close();
  file_ = std::make_unique<FileStream>(path, OpenMode::CreateTruncate, Share::Exclusive);
  fileName_ = path;
  startTime_ = MonotonicSeconds();
}

std::string TLog::OpenWherePossible(const std::string& chosen, const std::string& fallbackFolder) {
  if (!chosen.empty()) {
    try {
      LogOpenFile(chosen);
      return {};
    } catch (const Error& e) {
      return std::string("No log is written: ") + e.what();
    }
  }
  std::string reason;
  try {
    LogOpen();
    return {};
  } catch (const Error& e) {
    reason = e.what();
  }
  if (!fallbackFolder.empty()) {
    try {
      if (!DirectoryExists(fallbackFolder)) CreateDirectories(fallbackFolder);
      LogOpen(fallbackFolder);
      return {};
    } catch (const Error& e) {
      reason += std::string("; ") + e.what();
    }
  }
  return "No log is written: " + reason;
}

void TLog::LogWrite(const std::string& text) { Write(ConsoleSafeText(text, true), text); }

// A line's text comes from files as often as not (entry names, script
// lines): on the console even its CR and LF are shown escaped, so a name
// cannot fake a line of its own. The file keeps every byte as it was.
void TLog::LogLine(const std::string& text) {
  Write(ConsoleSafeText(text, false) + kLineEnd, text + kLineEnd);
}

void TLog::Write(const std::string& consoleText, const std::string& fileText) {
  if (ConsoleEcho && console_) console_(consoleText);
  WriteToFile(fileText);
}

void TLog::WriteToFile(const std::string& text) {
  if (!file_) return;
  try {
    file_->Write(text.data(), text.size());
  } catch (const Error&) {
    // A log write that fails does not stop the run.
  }
}

void TLog::LogEvent(const void*, TMessageKind kind, const std::string& text) {
  if (kind >= MessageCounts.size()) return;  // no such kind: no line, no count
  if (kind == mkConsoleOff) ConsoleEcho = false;
  switch (kind) {
    case mkHeading: LogLine(text); break;
    case mkDetail: LogLine("  " + text); break;
    case mkNote: LogLine("     (" + text + ")"); break;
    case mkTrace: LogLine("     TRACE " + text); break;
    case mkWarning: LogLine("     WARNING " + text); break;
    case mkFatal: LogLine("     FATAL " + text); break;
    case mkBreak: LogLine("     BREAK " + text); break;
    default: break;
  }
  if (kind == mkConsoleOn) ConsoleEcho = true;
  if (ConsoleEcho) ++MessageCounts[kind];
}

void TLog::LogStatistics() {
  if (!file_) return;
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.2f", MonotonicSeconds() - startTime_);
  LocalDateTime now = Now();
  LogLine("");
  LogLine("Statisics ");
  LogLine("WARNINGS: " + std::to_string(MessageCounts[mkWarning]));
  LogLine("FATAL ERRORS: " + std::to_string(MessageCounts[mkFatal]));
  LogLine(std::string("EXECUTION TIME: ") + seconds + " sec");
  LogLine("[" + TwoDigits(now.day) + "/" + TwoDigits(now.month) + "/" + std::to_string(now.year) + " " +
          TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + "]");
  LogLine("");
  LogLine("----------------------------------------");
  LogLine("Kovra has finished its work.");
  LogLine("Keep a copy of your game files before modding them.");
  Close();
}

void TLog::Close() { file_.reset(); }

}  // namespace kovra
