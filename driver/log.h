#pragma once
// The program's log: formats every event by its kind, echoes it to the console
// and writes it to a numbered log file "kovra<N>.log", counting warnings and
// fatal errors for the statistics at the end of a run. Every line ends with
// the system's line end (platform/system_text.h), and each write reaches the
// file at once.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "events/message_kind.h"
#include "platform/file_stream.h"
#include "platform/system_text.h"

namespace kovra {

class TLog {
 public:
  using ConsoleSink = std::function<void(std::string_view)>;

  TLog();
  explicit TLog(ConsoleSink console) : console_(std::move(console)) {}

  // Creates kovra0.log in `folder` (the current directory when empty), or the
  // next number whose file is held by another running kovra. Raises Error when
  // no log file can be created.
  void LogOpen(const std::string& folder = "");
  // Opens `path` itself as the log, emptied. Raises Error when it cannot.
  void LogOpenFile(const std::string& path);
  // Opens the log where it can: the file `chosen` when it is not empty;
  // else kovra<N>.log in the current folder, or else in `fallbackFolder`
  // (made when missing; none when ""). Returns "" when a log is open, else
  // the one warning to show: the run goes on with the console only.
  std::string OpenWherePossible(const std::string& chosen, const std::string& fallbackFolder);
  // Text goes to the file as it is; on the console its control characters
  // are shown escaped (platform/console.h), in LogLine also CR and LF.
  void LogWrite(const std::string& text);
  void LogLine(const std::string& text);
  // One line for the file only, whatever ConsoleEcho says; not counted.
  void LogFileLine(const std::string& text) { WriteToFile(text + kLineEnd); }
  void LogEvent(const void* sender, TMessageKind kind, const std::string& text);
  // Appends the statistics block and closes the file; nothing when closed.
  void LogStatistics();
  // Closes the file without statistics.
  void Close();

  bool IsOpen() const { return file_ != nullptr; }
  const std::string& FileName() const { return fileName_; }

  bool ConsoleEcho = true;
  std::array<int32_t, 11> MessageCounts{};

 private:
  void Write(const std::string& consoleText, const std::string& fileText);
  void WriteToFile(const std::string& text);

  ConsoleSink console_;
  std::unique_ptr<FileStream> file_;
  std::string fileName_;
  double startTime_ = 0;
};

}  // namespace kovra
