#pragma once
// File-mask matching used everywhere a name is tested against a pattern:
// the whole name must match, letter case is ignored, "*" matches any run of
// characters and "?" one character. With MaskSyntax::WithSets, "[set]" also
// matches one character of the set, with ranges ("a-z") and "!" after "["
// for negation; a "[" without its "]" is an ordinary character. With
// MaskSyntax::WildcardsOnly, "[" and "]" are ordinary characters, so names
// that hold them can be given as they are.
// Any name and mask are accepted; nothing is raised.
#include <string_view>

namespace kovra {

enum class MaskSyntax { WithSets, WildcardsOnly };

bool MatchesMask(std::string_view name, std::string_view mask, MaskSyntax syntax = MaskSyntax::WithSets);

// The shell's copy patterns: MatchesMask with wildcards only, and a pattern
// ending in ".*" also matches names without a dot ("*.*" matches every name,
// "readme.*" matches "readme").
bool MatchesWildcards(std::string_view name, std::string_view pattern);

}  // namespace kovra
