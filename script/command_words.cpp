#include "script/command_words.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "script/split_fields.h"

namespace kovra {

namespace {

// In the order of the language's table; ties go to the earlier one.
constexpr std::array<const char*, 25> kKeywords = {
    "set",     "-r",      "-a",       "-ar",        "-e",          "-del",    "mountfs",
    "mountbig", "createbig", "disablebh", "copy",     "include",     "trace",   "break",
    "if",      "else",    "endif",    "goto",       "mkdir",       "rmdir",   "fshhashing",
    "fshhash", "gametype", "progressbar", "write"};

constexpr size_t kShortKeyword = 4;

// Edits between a and b, a swap of two neighbours counting as one.
size_t EditDistance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
  for (size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

}  // namespace

bool IsCommandKeyword(const std::string& word) {
  return std::any_of(kKeywords.begin(), kKeywords.end(), [&](const char* keyword) { return word == keyword; });
}

std::string NearestKeyword(const std::string& word) {
  const std::string lower = LowerCase(word);
  std::string best;
  size_t bestDistance = SIZE_MAX;
  for (const char* keyword : kKeywords) {
    const std::string candidate = keyword;
    // Words far longer or shorter cannot be within reach: no table needed.
    const size_t reach = candidate.size() <= kShortKeyword ? 1 : 2;
    const size_t gap = lower.size() > candidate.size() ? lower.size() - candidate.size() : candidate.size() - lower.size();
    if (gap > reach) continue;
    const size_t distance = EditDistance(lower, candidate);
    if (distance <= reach && distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

}  // namespace kovra
