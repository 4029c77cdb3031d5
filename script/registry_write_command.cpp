// write: writes a string value into the registry the moment its line runs.
// On Linux the registry is the Wine prefix's (platform/registry.h).
#include "platform/error.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

void scnparser::CommandWrite(const std::string& arguments) {
  // The first field is the registry{root:key:value} form, and the second is the value to write.
  const std::vector<std::string> fields = SplitFields(arguments, ",", kCommandFieldLimit);
  const std::string form = FieldAt(fields, 0);
  if (!form.starts_with("registry")) {
    Say(mkWarning, "Error writing " + form + ": not a registry{root:key:value} form");
    return;
  }
  const std::vector<std::string> parts = SplitFields(BraceArgument(form), ":");
  // Only the root is upper-cased, so hkey_current_user is accepted; the key path and the value
  // name keep their case.
  const std::string root = UpperCase(FieldAt(parts, 0));
  const std::string keyPath = FieldAt(parts, 1), valueName = FieldAt(parts, 2);
  const std::string where = root + "\\" + keyPath + "\\" + valueName;
  if (root != "HKEY_LOCAL_MACHINE" && root != "HKEY_CURRENT_USER") {
    Say(mkWarning, "Error writing " + where + ": the root is neither HKEY_LOCAL_MACHINE nor HKEY_CURRENT_USER");
    return;
  }
  // The value is evaluated only once the target is accepted, and an integer is written as its
  // decimal digits.
  const std::string value = ValueText(Evaluate(FieldAt(fields, 1)));
  try {
    registry.WriteString(root == "HKEY_LOCAL_MACHINE" ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser, keyPath,
                         valueName, value);
  } catch (const Error& e) {
    // A failed write is reported as a warning, not an error, so the run goes on.
    Say(mkWarning, "Error writing " + where + ": " + e.what());
    return;
  }
  // This is reached only after a successful write, and the warning does not undo it.
  if (registry.WineRunning()) {
    Say(mkWarning, "Wine is running for " + registry.Prefix() + ": it does not see " + where +
                       " until it restarts and may save its own registry over it");
  }
}

}  // namespace kovra
