#include "script/script_text.h"

#include "platform/file_stream.h"

namespace kovra {

std::vector<std::string> SplitScriptText(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<std::string> ReadScriptFile(const std::string& path) {
  FileStream file(path, OpenMode::Read);
  std::vector<uint8_t> bytes = file.ReadToEnd();
  return SplitScriptText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kovra
