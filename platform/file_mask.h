#pragma once
// File-mask matching used everywhere a name is tested against a pattern:
// the whole name must match, letter case is ignored, "*" matches any run of
// characters, "?" one character, "[set]" one character of the set, with
// ranges ("a-z") and "!" after "[" for negation. A "[" without its "]" is an
// ordinary character.
#include <string_view>

namespace kovra {

bool MatchesMask(std::string_view name, std::string_view mask);

// The shell's patterns: as MatchesMask, but "[" is an ordinary character,
// and a pattern ending in ".*" also matches names without a dot ("*.*"
// matches every name, "readme.*" matches "readme").
bool MatchesWildcards(std::string_view name, std::string_view pattern);

}  // namespace kovra
