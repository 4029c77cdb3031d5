#pragma once
// Flat-file name encoding: an entry name becomes one file name by replacing
// "/" with "[slash]", "\" with "[backslash]" and ":" with "[colon]", in that
// order; decoding replaces the words back in the same order. The driver uses
// the same tables.
#include <array>
#include <string>

namespace kovra {

inline constexpr std::array<const char*, 3> kFlatNameChars{"/", "\\", ":"};
inline constexpr std::array<const char*, 3> kFlatNameWords{"[slash]", "[backslash]", "[colon]"};

std::string EncodeName(const std::string& name);
std::string DecodeName(const std::string& name);

}  // namespace kovra
