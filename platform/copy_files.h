#pragma once
// Copying files and folders the way a script copies them: with a pattern,
// creating missing folders without asking, and never leaving a half-written
// file in place of a good one. Paths are external paths (NativePath applies;
// an existing destination is found whatever its letter case, so a copy
// replaces it rather than adding a second spelling beside it).
#include <string>

namespace kovra {

// Copies what `source` names to `destination`.
//
// `source` is a file, a folder, or a pattern whose last component holds "*"
// and "?" (MatchesWildcards: whole names, letter case ignored, hidden
// entries included), which matches files and folders alike. A folder is
// copied with everything below it; a symbolic link below a copied folder is
// copied as a link, never followed, while what `source` names or matches is
// taken as what it points to.
//
// `destination` is the folder the sources go into when it ends with a
// delimiter, names an existing folder, or `source` is a pattern; the folder
// and its missing parents are created. Otherwise it is the new name of the
// one source. Existing files are replaced; existing folders are merged.
//
// Every file goes to a temporary file beside its destination, takes the
// source's permission bits (on Windows its attributes) and modification
// time, and is renamed over the destination once complete. On Windows a
// link is copied from its reparse data (a symbolic link needs the right to
// make one); under Wine, which shows a Unix link as what it leads to, a link
// below a copied folder raises Error instead of being followed.
//
// Raises Error naming the entry and the reason when nothing matches (or the
// folder part of `source` holds a wildcard), when a file would be copied
// onto itself or a folder into itself, when an entry is neither file, folder
// nor link, and on the first entry that cannot be read, written or renamed.
// Entries copied before a failure stay copied; the failed one is untouched.
void CopyFiles(const std::string& source, const std::string& destination);

}  // namespace kovra
