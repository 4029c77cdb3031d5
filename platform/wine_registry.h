#pragma once
// The registry where the platform has none of its own (Linux; see
// platform/registry.h): the registry files of a Wine prefix, "system.reg" for HKEY_LOCAL_MACHINE and "user.reg" for
// HKEY_CURRENT_USER, in Wine's text format (platform/wine_registry_text.h).
// Key paths and value names compare ignoring letter case, as Windows
// compares them. The games are 32-bit programs, so a key below "Software\"
// of HKEY_LOCAL_MACHINE that is not found is also looked up below
// "Software\Wow6432Node\", where a 64-bit prefix keeps it, and a new one is
// written there.
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/registry.h"
#include "platform/wine_registry_text.h"

namespace kovra {

class WineRegistry {
 public:
  // `prefix`: the Wine prefix folder (WinePrefix() by default).
  // `wineServerRoot`: where Wine's servers keep their locks (WineServerRoot()).
  WineRegistry();
  explicit WineRegistry(std::string prefix);
  WineRegistry(std::string prefix, std::string wineServerRoot);

  // The string value `valueName` ("" for the key's default value) of the key
  // `keyPath` ("\"-separated) below `root`. Plain and expandable strings
  // count, the latter unexpanded; escapes are decoded and characters beyond
  // ASCII come back as UTF-8. nullopt when the prefix, its file, the key or
  // the value is missing, when the value is of another type, or when the
  // file cannot be read. Never raises. Each file is read once per object.
  std::optional<std::string> ReadString(RegistryRoot root, const std::string& keyPath,
                                        const std::string& valueName);

  // Writes `value` (taken as UTF-8) as the string value `valueName` ("" for
  // the key's default value) of the key `keyPath` below `root`, creating
  // the key when the file has none; an existing value of that name, of any
  // type, is replaced. Below HKEY_LOCAL_MACHINE the key goes where
  // ReadString looks: a key below "Software\" that the file lacks goes below
  // "Software\Wow6432Node\" when the prefix is a 64-bit one. Every other line
  // of the file stays as it was, and the file is replaced through a
  // temporary file beside it. Raises Error with the reason when the prefix
  // or its file is missing, the file is not a Wine registry file, no key is
  // named, or the file cannot be read or replaced; the file is then
  // unchanged. Later reads through this object see the new value.
  void WriteString(RegistryRoot root, const std::string& keyPath, const std::string& valueName,
                   const std::string& value);

  // True when a wineserver runs for this prefix (WineServerRunning). It holds
  // the registry in memory: it does not see values written to the files and
  // may write its own copy over them when it saves.
  bool WineRunning() const;

  const std::string& Prefix() const { return prefix_; }

 private:
  struct Hive {
    bool loaded = false;
    std::string text;
    RegistryKeyIndex keys;
  };

  Hive& Load(RegistryRoot root);
  std::optional<std::string> FindValue(const Hive& hive, const std::string& keyPath,
                                       const std::string& valueName) const;

  std::string HivePath(RegistryRoot root) const;

  std::string prefix_;
  std::string wineServerRoot_;
  Hive machine_;
  Hive user_;
};

}  // namespace kovra
