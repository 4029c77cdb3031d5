/*
 * Provides the script language's text helpers: trimming, quote-aware field splitting and ASCII
 * case changes. SplitFields scans the text once, tracking a single open quote, and passes each
 * field through TrimText. The case helpers feed StartsWithNoCase.
 */
#include "script/split_fields.h"

#include <cctype>

namespace kovra {

std::string TrimText(std::string_view text) {
  // Both ends close in until a byte above 32 is found, so text of only blanks gives "".
  size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> SplitFields(std::string_view text, std::string_view separators, size_t limit) {
  std::vector<std::string> fields;
  auto take = [&](size_t begin, size_t end) {
    // The length test comes before trimming, so "a,,b" gives "a","b" but "a, ,b" gives "a","","b".
    // After `limit` fields, later ones are dropped while the scan still runs.
    if (end > begin && (limit == 0 || fields.size() < limit)) fields.push_back(TrimText(text.substr(begin, end - begin)));
  };
  size_t fieldStart = 0;
  char openQuote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (openQuote) {
      // Only the same quote character closes it; the other kind inside is plain text.
      if (c == openQuote) openQuote = 0;
    } else if (c == '\'' || c == '"') {
      openQuote = c;
    } else if (separators.find(c) != std::string_view::npos) {
      take(fieldStart, i);
      fieldStart = i + 1;
    }
  }
  // The last field is taken after the loop; an unclosed quote makes everything from fieldStart one
  // field.
  take(fieldStart, text.size());
  return fields;
}

std::string LowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // A prefix longer than the text is false; otherwise lowered copies are compared.
  return text.size() >= prefix.size() && LowerCase(text.substr(0, prefix.size())) == LowerCase(prefix);
}

}  // namespace kovra
