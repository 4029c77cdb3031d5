// Writing a value into a Wine registry file changes as little as it can: the
// value's line is replaced or added to its key, or a new key is appended at
// the end the way Wine writes one. Wine reads keys in any order and sorts
// them again when it next saves.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/replace_file.h"
#include "platform/wine_registry.h"
#include "platform/wine_registry_text.h"

namespace kovra {

namespace {

std::vector<std::string> Components(const std::string& keyPath) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= keyPath.size()) {
    size_t end = keyPath.find('\\', start);
    if (end == std::string::npos) end = keyPath.size();
    if (end > start) parts.push_back(keyPath.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, size_t count, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < count && i < parts.size(); ++i) joined += (i ? separator : "") + parts[i];
  return joined;
}

bool IsWin64(const std::string& text, const RegistryKeyIndex& keys) {
  for (size_t pos = 0; pos < text.size() && text[pos] != '['; pos = NextRegistryLine(text, pos)) {
    if (text.compare(pos, 11, "#arch=win64") == 0) return true;
  }
  for (const auto& [key, lines] : keys) {
    if (key == "software\\wow6432node" || key.starts_with("software\\wow6432node\\")) return true;
  }
  return false;
}

// Existing parent keys keep the file's spelling, so the new key's path reads
// like its neighbours'.
std::vector<std::string> SpelledAsInFile(std::vector<std::string> parts,
                                         const RegistryKeyIndex& keys) {
  for (size_t count = parts.size(); count > 0; --count) {
    auto found = keys.find(RegistryKeyOf(Join(parts, count, "\\")));
    if (found == keys.end()) continue;
    std::vector<std::string> spelled = Components(found->second.name);
    if (spelled.size() == count) std::copy(spelled.begin(), spelled.end(), parts.begin());
    break;
  }
  return parts;
}

bool IsBlank(const std::string& text, size_t from, size_t to) {
  return text.find_first_not_of(" \t\r\n", from) >= to;
}

// The end of a value's lines: binary values go on over lines ending in "\".
size_t ValueEnd(const std::string& text, size_t from) {
  size_t line = from;
  size_t end = NextRegistryLine(text, line);
  while (end < text.size() && text[end] != '[') {
    size_t last = end - 1;
    while (last > line && (text[last] == '\n' || text[last] == '\r')) --last;
    if (text[last] != '\\') break;
    line = end;
    end = NextRegistryLine(text, end);
  }
  return end;
}

// After the last line of the key's block that is not blank.
size_t EndOfKey(const std::string& text, size_t body) {
  size_t end = body;
  for (size_t pos = body; pos < text.size() && text[pos] != '['; pos = NextRegistryLine(text, pos)) {
    size_t next = NextRegistryLine(text, pos);
    if (!IsBlank(text, pos, next)) end = next;
  }
  return end;
}

// The header lines Wine writes for a key changed now: seconds since 1970,
// then the 100-nanosecond ticks since 1601 in hex.
std::string KeyStamp(const std::string& eol) {
  const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
  const uint64_t seconds = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since1970).count());
  const uint64_t ticks =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since1970).count()) / 100 +
      116444736000000000ull;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, " %llu%s#time=%x%08x", static_cast<unsigned long long>(seconds), eol.c_str(),
                static_cast<unsigned>(ticks >> 32), static_cast<unsigned>(ticks & 0xFFFFFFFFu));
  return buffer;
}

std::string ReadWhole(const std::string& path) {
  FileStream file(path, OpenMode::Read);
  std::string text(static_cast<size_t>(file.Size()), '\0');
  file.ReadExact(text.data(), text.size());
  return text;
}

}  // namespace

void WineRegistry::WriteString(RegistryRoot root, const std::string& keyPath, const std::string& valueName,
                               const std::string& value) {
  if (!DirectoryExists(prefix_)) throw Error("there is no Wine prefix at " + prefix_);
  const std::string path = HivePath(root);
  if (!FileExists(path)) throw Error(path + " does not exist");
  std::vector<std::string> parts = Components(keyPath);
  if (parts.empty()) throw Error("no key is named");

  std::string text = ReadWhole(path);
  if (!text.starts_with(kWineRegistryHeader)) throw Error(path + " is not a Wine registry file");
  const RegistryKeyIndex keys = IndexRegistryKeys(text);
  const size_t firstEnd = text.find('\n');
  const std::string eol = firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r' ? "\r\n" : "\n";

  if (root == RegistryRoot::LocalMachine && parts.size() > 1 && LowerAscii(parts[0]) == "software" &&
      LowerAscii(parts[1]) != "wow6432node" && keys.count(RegistryKeyOf(keyPath)) == 0 && IsWin64(text, keys)) {
    parts.insert(parts.begin() + 1, "Wow6432Node");
  }
  const std::string setting = "=\"" + EscapeRegistryText(value, "\"") + "\"" + eol;
  const std::string valueLine =
      (valueName.empty() ? std::string("@") : "\"" + EscapeRegistryText(valueName, "\"") + "\"") + setting;

  auto key = keys.find(RegistryKeyOf(Join(parts, parts.size(), "\\")));
  if (key != keys.end()) {
    const size_t body = key->second.body;
    if (size_t setAt = FindRegistryValueName(text, body, valueName); setAt != std::string::npos) {
      text.replace(setAt, ValueEnd(text, setAt) - setAt, setting);
    } else {
      size_t at = EndOfKey(text, body);
      text.insert(at, (at > 0 && text[at - 1] != '\n' ? eol : "") + valueLine);
    }
  } else {
    std::vector<std::string> escaped;
    for (const std::string& part : SpelledAsInFile(parts, keys)) escaped.push_back(EscapeRegistryText(part, "[]"));
    if (!text.ends_with('\n')) text += eol;
    text += eol + "[" + Join(escaped, escaped.size(), "\\\\") + "]" + KeyStamp(eol) + eol + valueLine;
  }

  ReplaceFile replacement(path);
  replacement.Stream().Write(text.data(), text.size());
  replacement.Commit();
  Hive& hive = root == RegistryRoot::LocalMachine ? machine_ : user_;
  hive = Hive();
}

}  // namespace kovra
