#pragma once
// The registry that the games' installers write their folders into, and
// that scripts read and write string values of. `Registry` is the Windows
// registry on Windows and the registry files of the Wine prefix elsewhere
// (platform/wine_registry.h); both have these operations:
//
//   std::optional<std::string> ReadString(RegistryRoot root, const std::string& keyPath,
//                                         const std::string& valueName);
//     The string value `valueName` ("" for the key's default value) of the
//     key `keyPath` ("\"-separated) below `root`, plain or expandable (left
//     unexpanded). nullopt when the key or the value is missing, the value
//     is of another type, or it cannot be read. Never raises.
//   void WriteString(RegistryRoot root, const std::string& keyPath, const std::string& valueName,
//                    const std::string& value);
//     Sets the string value, creating the key and its missing parents.
//     Raises Error with the reason when no key is named or the value cannot
//     be written; nothing is changed then.
//   bool WineRunning() const;
//     True when Wine runs for the prefix and will not see what was written
//     until it restarts. Always false on Windows.
//   const std::string& Prefix() const;
//     The Wine prefix ("" on Windows).
//
// Key paths and value names compare ignoring letter case. The games are
// 32-bit programs and see the registry as such a program sees it: on 64-bit
// Windows their keys below "Software\" of HKEY_LOCAL_MACHINE live below
// "Software\Wow6432Node\".
#include <optional>
#include <string>

namespace kovra {

enum class RegistryRoot { LocalMachine, CurrentUser };

}  // namespace kovra

#ifdef _WIN32

namespace kovra {

class Registry {
 public:
  // Reads the 32-bit view, and the 64-bit view for a key the 32-bit view
  // lacks (as the Linux build looks below both). The text comes back in
  // the system code page.
  std::optional<std::string> ReadString(RegistryRoot root, const std::string& keyPath,
                                        const std::string& valueName) const;
  // Writes where ReadString reads: into the 32-bit view, unless only the
  // 64-bit view has the key. `value` is text in the system code page and
  // ends at a zero character.
  void WriteString(RegistryRoot root, const std::string& keyPath, const std::string& valueName,
                   const std::string& value);
  bool WineRunning() const { return false; }
  const std::string& Prefix() const { return prefix_; }

 private:
  std::string prefix_;
};

}  // namespace kovra

#else

namespace kovra {
class WineRegistry;
using Registry = WineRegistry;
}  // namespace kovra
#include "platform/wine_registry.h"

#endif
