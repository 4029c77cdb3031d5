#pragma once
// The documents of -json (docs/json.md): one JSON object on standard output,
// nothing else there; everything the run says for people goes to standard
// error and the log. Every document starts with "schema" (kJsonSchema) and
// "document" (what it describes); later versions only add fields, so a
// reader ignores the ones it does not know.
//
// Text in a document is UTF-8. A name that cannot be converted without loss
// is given converted as well as it goes (U+FFFD for a byte without a
// character) beside "<field>_hex": its bytes as lower-case hex.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "driver/log.h"

namespace kovra {

class Program;

// Fields keep the order they were put in, so a document reads top down.
using Json = nlohmann::ordered_json;

inline constexpr int kJsonSchema = 1;

// True when the run was asked for a document (-json).
bool JsonRequested(const Program& program);

// {"schema": 1, "document": <kind>}.
Json NewJsonDocument(const std::string& kind);
// A name from inside an archive, in the games' code page (Windows-1252).
void PutEntryName(Json& object, const std::string& field, const std::string& name);
// The program's own text: a path, a command line, a date.
void PutSystemText(Json& object, const std::string& field, const std::string& text);
// Writes the document, indented, with a line end, to standard output.
void WriteJsonDocument(const Json& document);

// While it lives, with `fileOnly`, the log's lines reach its file only: the
// text of a listing whose document goes to standard output stays in the log
// without being said twice.
class LogFileOnly {
 public:
  LogFileOnly(TLog& log, bool fileOnly) : log_(log), echo_(log.ConsoleEcho) {
    if (fileOnly) log_.ConsoleEcho = false;
  }
  ~LogFileOnly() { log_.ConsoleEcho = echo_; }
  LogFileOnly(const LogFileOnly&) = delete;
  LogFileOnly& operator=(const LogFileOnly&) = delete;

 private:
  TLog& log_;
  bool echo_;
};

}  // namespace kovra
