/*
 * Turns value expressions such as registry{…}, string{…}, integer{…} and exists{…} into typed
 * values. Evaluate chooses the form by a case-insensitive prefix of the trimmed text and returns
 * any other text as it stands. An empty registry read leaves its place in emptyRegistryValue_, for
 * the SetVariable call that follows.
 */
#include <string>

#include "platform/filesystem.h"
#include "script/integer_text.h"
#include "script/scnparser.h"
#include "script/split_fields.h"

namespace kovra {

std::string ValueText(const TValue& value) {
  // A number becomes decimal text; any other value is read as the string alternative.
  if (const int32_t* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
  return std::get<std::string>(value);
}

std::string BraceArgument(std::string_view text) {
  // Splitting at braces turns "string{abc}" into "string","abc", so the second field is the
  // argument. "string{}" gives a single field, and "a{b}c" gives three; both yield "".
  std::vector<std::string> fields = SplitFields(TrimText(text), "{}");
  return fields.size() == 2 ? fields[1] : std::string();
}

TValue scnparser::Evaluate(const std::string& text) {
  // Cleared first so a place from an earlier evaluation never reaches the next SetVariable.
  emptyRegistryValue_.clear();
  std::string trimmed = TrimText(text);
  if (StartsWithNoCase(trimmed, "registry")) {
    // The argument is split at colons, as in HKEY_CURRENT_USER:key path:value name.
    std::vector<std::string> parts = SplitFields(BraceArgument(trimmed), ":");
    std::string root = UpperCase(FieldAt(parts, 0));
    std::string keyPath = FieldAt(parts, 1), valueName = FieldAt(parts, 2);
    std::string result;
    // The root was uppercased, so its case does not matter; any other root reads nothing and
    // yields "".
    if (root == "HKEY_LOCAL_MACHINE" || root == "HKEY_CURRENT_USER") {
      RegistryRoot hive = root == "HKEY_LOCAL_MACHINE" ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
      result = registry.ReadString(hive, keyPath, valueName).value_or(std::string());
    }
    std::string where = root + "\\" + keyPath + "\\" + valueName;
    if (!result.empty()) {
      Say(mkNote, where + ": '" + result + "'");
    } else {
      // Not a problem until a script uses the value (ReportUnsetVariables).
      emptyRegistryValue_ = where;
      // While configuration is read the note is skipped, but the place is still kept.
      if (!readingConfiguration_) Say(mkNote, where + " is empty");
    }
    return result;
  }
  if (StartsWithNoCase(trimmed, "string")) return BraceArgument(trimmed);
  if (StartsWithNoCase(trimmed, "integer")) {
    std::string number = BraceArgument(trimmed);
    // Invalid text warns and yields 0.
    if (std::optional<int32_t> value = ReadIntegerText(number)) return *value;
    Say(mkWarning, number + " is not a valid integer");
    return int32_t{0};
  }
  if (StartsWithNoCase(trimmed, "exists")) {
    std::string path = BraceArgument(trimmed);
    // The result is the text "true" or "false", not a number.
    return std::string(FileExists(path) || DirectoryExists(path) ? "true" : "false");
  }
  return trimmed;
}

}  // namespace kovra
