/*
 * Matches names against masks as a whole, ignoring letter case. MatchesMask walks the name and the
 * mask together and remembers only the last star, so a mismatch resumes from there. MatchSet
 * consumes one bracket set when sets are enabled. MatchesWildcards adds the shell rule for a
 * trailing ".*".
 */
#include "platform/file_mask.h"

#include <cstddef>

namespace kovra {

namespace {

unsigned char Lower(char c) {
  auto u = static_cast<unsigned char>(c);
  // Folds only ASCII A to Z; bytes above 0x7F compare as they are.
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

// Matches one "[...]" at mask[pos] against c. Returns the index after the
// closing "]" or npos when the set is unterminated.
size_t MatchSet(std::string_view mask, size_t pos, unsigned char c, bool& matched) {
  size_t i = pos + 1;
  bool negate = i < mask.size() && mask[i] == '!';
  if (negate) ++i;
  bool hit = false;
  bool first = true;
  // A ']' right after '[' or '[!' is a member, so "[]a]" matches ']' or 'a'.
  while (i < mask.size() && (mask[i] != ']' || first)) {
    first = false;
    unsigned char lo = Lower(mask[i]);
    // A '-' forms a range only when the next character is not ']'; in "[a-]" the '-' is a member.
    if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
      unsigned char hi = Lower(mask[i + 2]);
      if (c >= lo && c <= hi) hit = true;
      i += 3;
    } else {
      if (c == lo) hit = true;
      ++i;
    }
  }
  if (i >= mask.size()) return std::string_view::npos;
  // Negation flips the result: "[!0-9]" matches 'x' because hit is false.
  matched = hit != negate;
  return i + 1;
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask, MaskSyntax syntax) {
  const bool sets = syntax == MaskSyntax::WithSets;
  // Iterative glob with one backtrack point for the last "*": linear in
  // practice and free of recursion depth on hostile masks.
  size_t n = 0, m = 0;
  size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size()) {
      char mc = mask[m];
      if (mc == '*') {
        starMask = ++m;
        starName = n;
        continue;
      }
      if (mc == '?') {
        ++n;
        ++m;
        continue;
      }
      if (mc == '[' && sets) {
        bool matched = false;
        size_t next = MatchSet(mask, m, Lower(name[n]), matched);
        if (next != std::string_view::npos) {
          if (matched) {
            ++n;
            m = next;
            continue;
          }
        } else if (Lower(name[n]) == '[') {
          ++n;
          ++m;
          continue;
        }
      } else if (Lower(name[n]) == Lower(mc)) {
        ++n;
        ++m;
        continue;
      }
    }
    // On a mismatch, the mask resumes after the last star, which now covers one more name
    // character. Without a star, the match fails.
    if (starMask == std::string_view::npos) return false;
    m = starMask;
    n = ++starName;
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool MatchesWildcards(std::string_view name, std::string_view pattern) {
  if (MatchesMask(name, pattern, MaskSyntax::WildcardsOnly)) return true;
  return pattern.ends_with(".*") && name.find('.') == std::string_view::npos &&
         MatchesMask(name, pattern.substr(0, pattern.size() - 2), MaskSyntax::WildcardsOnly);
}

}  // namespace kovra
