#include "platform/wine_registry.h"

#include <cctype>

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"

namespace kovra {

namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an escaped text from `pos` up to the unescaped `terminator` and
// leaves `pos` after it. Wine writes "\\", "\"", "\]" and "\[" for the
// characters themselves, C escapes for control characters, "\x" with up to
// four hex digits for characters beyond ASCII and "\" with up to three octal
// digits. nullopt when the terminator is missing.
std::optional<std::string> ReadEscaped(const std::string& text, size_t& pos, char terminator) {
  std::string out;
  while (pos < text.size() && text[pos] != '\n') {
    char c = text[pos++];
    if (c == terminator) return out;
    if (c != '\\' || pos >= text.size()) {
      out += c;
      continue;
    }
    char e = text[pos++];
    switch (e) {
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 'e': out += '\x1b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'v': out += '\v'; break;
      case 'x': {
        uint32_t code = 0;
        int digits = 0;
        while (digits < 4 && pos < text.size() && HexDigit(text[pos]) >= 0) {
          code = code * 16 + static_cast<uint32_t>(HexDigit(text[pos++]));
          ++digits;
        }
        if (digits == 0) out += 'x';
        else AppendUtf8(out, code);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          uint32_t code = static_cast<uint32_t>(e - '0');
          for (int digits = 1; digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7'; ++digits) {
            code = code * 8 + static_cast<uint32_t>(text[pos++] - '0');
          }
          AppendUtf8(out, code);
        } else {
          out += e;
        }
    }
  }
  return std::nullopt;
}

// "A\\B\\" -> "a\b": separators collapsed, ends trimmed, case folded.
std::string KeyOf(const std::string& path) {
  std::string key;
  for (char c : path) {
    if (c == '\\') {
      if (!key.empty() && key.back() != '\\') key += '\\';
    } else {
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  if (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

size_t NextLine(const std::string& text, size_t pos) {
  size_t end = text.find('\n', pos);
  return end == std::string::npos ? text.size() : end + 1;
}

}  // namespace

WineRegistry::WineRegistry() : prefix_(WinePrefix()) {}
WineRegistry::WineRegistry(std::string prefix) : prefix_(std::move(prefix)) {}

WineRegistry::Hive& WineRegistry::Load(RegistryRoot root) {
  Hive& hive = root == RegistryRoot::LocalMachine ? machine_ : user_;
  if (hive.loaded) return hive;
  hive.loaded = true;
  std::string path = prefix_ + (root == RegistryRoot::LocalMachine ? "/system.reg" : "/user.reg");
  if (!FileExists(path)) return hive;
  try {
    FileStream file(path, OpenMode::Read);
    hive.text.resize(static_cast<size_t>(file.Size()));
    file.ReadExact(hive.text.data(), hive.text.size());
  } catch (const Error&) {
    hive.text.clear();
    return hive;
  }
  for (size_t pos = 0; pos < hive.text.size(); pos = NextLine(hive.text, pos)) {
    if (hive.text[pos] != '[') continue;
    size_t cursor = pos + 1;
    std::optional<std::string> name = ReadEscaped(hive.text, cursor, ']');
    if (name) hive.keys.try_emplace(KeyOf(*name), NextLine(hive.text, cursor));
  }
  return hive;
}

std::optional<std::string> WineRegistry::FindValue(const Hive& hive, const std::string& keyPath,
                                                   const std::string& valueName) const {
  auto key = hive.keys.find(KeyOf(keyPath));
  if (key == hive.keys.end()) return std::nullopt;
  const std::string& text = hive.text;
  const std::string wanted = Lower(valueName);
  for (size_t pos = key->second; pos < text.size() && text[pos] != '['; pos = NextLine(text, pos)) {
    size_t cursor = pos;
    std::optional<std::string> name;
    if (text[cursor] == '@') {
      name = std::string();
      ++cursor;
    } else if (text[cursor] == '"') {
      ++cursor;
      name = ReadEscaped(text, cursor, '"');
    }
    if (!name || Lower(*name) != wanted) continue;
    if (cursor >= text.size() || text[cursor] != '=') return std::nullopt;
    ++cursor;
    if (text.compare(cursor, 7, "str(2):") == 0) cursor += 7;
    if (cursor >= text.size() || text[cursor] != '"') return std::nullopt;  // not a string value
    ++cursor;
    return ReadEscaped(text, cursor, '"');
  }
  return std::nullopt;
}

std::optional<std::string> WineRegistry::ReadString(RegistryRoot root, const std::string& keyPath,
                                                    const std::string& valueName) {
  const Hive& hive = Load(root);
  if (hive.text.empty()) return std::nullopt;
  if (auto value = FindValue(hive, keyPath, valueName)) return value;
  std::string key = KeyOf(keyPath);
  if (root == RegistryRoot::LocalMachine && key.starts_with("software\\") && hive.keys.count(key) == 0) {
    return FindValue(hive, "software\\wow6432node\\" + key.substr(9), valueName);
  }
  return std::nullopt;
}

}  // namespace kovra
