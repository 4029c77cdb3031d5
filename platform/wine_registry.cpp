/*
 * Reads string values from a Wine prefix's registry files. Each hive is loaded once into its text
 * plus a key index, and it is kept until WriteString resets it. ReadString calls Load, then
 * FindValue, which finds the key through the index and the value line within that key, then
 * decodes the quoted string. Under HKEY_LOCAL_MACHINE, a missing Software key falls back to its
 * Wow6432Node twin.
 */
#include "platform/wine_registry.h"

#include "platform/error.h"
#include "platform/file_stream.h"
#include "platform/filesystem.h"
#include "platform/native_path.h"
#include "platform/wine_server.h"
#include "platform/wine_registry_text.h"

namespace kovra {

WineRegistry::WineRegistry() : WineRegistry(WinePrefix()) {}
WineRegistry::WineRegistry(std::string prefix) : WineRegistry(std::move(prefix), WineServerRoot()) {}
WineRegistry::WineRegistry(std::string prefix, std::string wineServerRoot)
    : prefix_(std::move(prefix)), wineServerRoot_(std::move(wineServerRoot)) {}

std::string WineRegistry::HivePath(RegistryRoot root) const {
  return prefix_ + (root == RegistryRoot::LocalMachine ? "/system.reg" : "/user.reg");
}

bool WineRegistry::WineRunning() const { return WineServerRunning(prefix_, wineServerRoot_); }

WineRegistry::Hive& WineRegistry::Load(RegistryRoot root) {
  Hive& hive = root == RegistryRoot::LocalMachine ? machine_ : user_;
  if (hive.loaded) return hive;
  // The hive is marked loaded before reading, so a missing or unreadable file is not retried; its
  // empty text makes later ReadString calls return nullopt.
  hive.loaded = true;
  const std::string path = HivePath(root);
  if (!FileExists(path)) return hive;
  try {
    FileStream file(path, OpenMode::Read);
    hive.text.resize(static_cast<size_t>(file.Size()));
    file.ReadExact(hive.text.data(), hive.text.size());
  } catch (const Error&) {
    hive.text.clear();
    return hive;
  }
  hive.keys = IndexRegistryKeys(hive.text);
  return hive;
}

std::optional<std::string> WineRegistry::FindValue(const Hive& hive, const std::string& keyPath,
                                                   const std::string& valueName) const {
  auto key = hive.keys.find(RegistryKeyOf(keyPath));
  if (key == hive.keys.end()) return std::nullopt;
  const std::string& text = hive.text;
  size_t cursor = FindRegistryValueName(text, key->second.body, valueName);
  if (cursor == std::string::npos) return std::nullopt;
  // FindRegistryValueName returns the position just after the name, so anything other than "="
  // there is not a value assignment.
  if (cursor >= text.size() || text[cursor] != '=') return std::nullopt;
  ++cursor;
  // A "str(2):" prefix marks an expandable string; skipping it returns that text unexpanded, just
  // like a plain string.
  if (text.compare(cursor, 7, "str(2):") == 0) cursor += 7;
  if (cursor >= text.size() || text[cursor] != '"') return std::nullopt;  // not a string value
  ++cursor;
  return ReadRegistryEscaped(text, cursor, '"');
}

std::optional<std::string> WineRegistry::ReadString(RegistryRoot root, const std::string& keyPath,
                                                    const std::string& valueName) {
  const Hive& hive = Load(root);
  if (hive.text.empty()) return std::nullopt;
  if (auto value = FindValue(hive, keyPath, valueName)) return value;
  std::string key = RegistryKeyOf(keyPath);
  // This applies only when the key itself is absent, not just the value: "Software\Vendor\App" is
  // retried as "software\wow6432node\vendor\app", with substr(9) dropping "software\".
  if (root == RegistryRoot::LocalMachine && key.starts_with("software\\") && hive.keys.count(key) == 0) {
    return FindValue(hive, "software\\wow6432node\\" + key.substr(9), valueName);
  }
  return std::nullopt;
}

}  // namespace kovra
