#pragma once
// The read side of the registry where the platform has none of its own: the
// registry files of a Wine prefix, "system.reg" for HKEY_LOCAL_MACHINE and
// "user.reg" for HKEY_CURRENT_USER, in Wine's text format. Key paths and
// value names compare ignoring letter case, as Windows compares them. The
// games are 32-bit programs, so a key below "Software\" of
// HKEY_LOCAL_MACHINE that is not found is also looked up below
// "Software\Wow6432Node\", where a 64-bit prefix keeps it.
#include <optional>
#include <string>
#include <unordered_map>

namespace kovra {

enum class RegistryRoot { LocalMachine, CurrentUser };

class WineRegistry {
 public:
  // `prefix`: the Wine prefix folder (WinePrefix() by default).
  WineRegistry();
  explicit WineRegistry(std::string prefix);

  // The string value `valueName` ("" for the key's default value) of the key
  // `keyPath` ("\"-separated) below `root`. Plain and expandable strings
  // count, the latter unexpanded; escapes are decoded and characters beyond
  // ASCII come back as UTF-8. nullopt when the prefix, its file, the key or
  // the value is missing, when the value is of another type, or when the
  // file cannot be read. Never raises. Each file is read once per object.
  std::optional<std::string> ReadString(RegistryRoot root, const std::string& keyPath,
                                        const std::string& valueName);

  const std::string& Prefix() const { return prefix_; }

 private:
  struct Hive {
    bool loaded = false;
    std::string text;
    // Lower-cased key path ("\"-separated, no leading or trailing "\") to
    // the offset of the key's first value line.
    std::unordered_map<std::string, size_t> keys;
  };

  Hive& Load(RegistryRoot root);
  std::optional<std::string> FindValue(const Hive& hive, const std::string& keyPath,
                                       const std::string& valueName) const;

  std::string prefix_;
  Hive machine_;
  Hive user_;
};

}  // namespace kovra
