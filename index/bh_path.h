#pragma once
// Where the .bh index of an archive lives: beside it, with ".bh" in place of
// ".big".
#include <string>

namespace kovra {

// The .bh file name for an archive file name (no folder): every ".big" (exact,
// lower case) becomes ".bh". When that leaves the name unchanged (for example
// "DATA0.BIG"), a final ".big" in any letter case becomes ".bh", or else ".bh"
// is appended. The result never equals `archiveName`.
std::string BhFileNameFor(const std::string& archiveName);

// The archive's folder part followed by BhFileNameFor of its name part.
std::string BhPathForArchive(const std::string& archivePath);

}  // namespace kovra
