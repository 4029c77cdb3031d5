#pragma once
// The command keywords of the script language, and the one a mistyped
// command word was most likely meant to be.
#include <string>

namespace kovra {

// True for a keyword exactly as the interpreter recognises it.
bool IsCommandKeyword(const std::string& word);

// The keyword within reach of `word`, letter case ignored: one edit (a
// letter added, dropped, changed, or two neighbours swapped) for keywords
// of up to four letters, two for longer ones. The nearest wins, then the
// first in the language's own order; "" when none is within reach.
std::string NearestKeyword(const std::string& word);

}  // namespace kovra
