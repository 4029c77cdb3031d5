#include "driver/json_document.h"

#include <cstdio>
#include <optional>

#include "driver/program.h"
#include "platform/console.h"
#include "platform/system_text.h"
#include "platform/utf8_text.h"

namespace kovra {
namespace {

std::string HexBytes(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace

bool JsonRequested(const Program& program) { return program.Cmd.ParamExists("json"); }

Json NewJsonDocument(const std::string& kind) {
  Json document = Json::object();
  document["schema"] = kJsonSchema;
  document["document"] = kind;
  return document;
}

void PutEntryName(Json& object, const std::string& field, const std::string& name) {
  std::string utf8;
  const bool lossless = Utf8FromWindows1252(name, utf8);
  object[field] = utf8;
  if (!lossless) object[field + "_hex"] = HexBytes(name);
}

// Text the system could not convert is read as the games' code page, the
// likeliest one for a name from a Windows machine, and carried in hex too.
void PutSystemText(Json& object, const std::string& field, const std::string& text) {
  if (std::optional<std::string> utf8 = Utf8FromSystemText(text)) {
    object[field] = *utf8;
    return;
  }
  std::string utf8;
  Utf8FromWindows1252(text, utf8);
  object[field] = utf8;
  object[field + "_hex"] = HexBytes(text);
}


void WriteJsonDocument(const Json& document) {
  // Every string was made valid UTF-8 above; strict all the same, so a slip
  // fails loudly instead of writing a document no reader takes.
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::strict);
  // Strings hold their line breaks escaped: every LF here ends a line, and
  // ends it as every other line of the program does. The library escapes
  // the C0 controls only; DEL and the C1 controls, which can drive a
  // terminal as well, are escaped here (they stand inside strings only).
  std::string lines;
  lines.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte == '\n') {
      lines += kLineEnd;
    } else if (byte == 0x7F) {
      lines += "\\u007f";
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<uint8_t>(text[++i]));
      lines += escape;
    } else {
      lines += text[i];
    }
  }
  ConsoleDocument(lines + kLineEnd);
}

}  // namespace kovra
