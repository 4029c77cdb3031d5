#pragma once
// Text helpers of the script language: trimming and field splitting with
// quote protection. They never raise.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

// Removes leading and trailing blanks and control characters (every
// character with a code up to 32).
std::string TrimText(std::string_view text);

// Cuts `text` at every character of `separators`. A stretch between a pair
// of matching quote characters (' or ") is not cut and keeps its quotes; a
// quote without its partner protects the rest of the text. Fields of length
// zero are dropped (a field of blanks is kept, trimmed to empty); every
// field is trimmed. At most `limit` fields are returned (0: no limit).
std::vector<std::string> SplitFields(std::string_view text, std::string_view separators, size_t limit = 0);

// The limit of fields a command reads from its argument text.
constexpr size_t kCommandFieldLimit = 5;

// Field `index` (from 0), or "" when there are fewer fields.
inline std::string FieldAt(const std::vector<std::string>& fields, size_t index) {
  return index < fields.size() ? fields[index] : std::string();
}

// Letter case of ASCII letters only; other bytes are kept.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace kovra
