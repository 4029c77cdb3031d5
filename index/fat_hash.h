#pragma once
// The FAT's record width and name hash. A FAT maps the hash of a file's name
// to its archive and position; the hash width follows the record width (a
// 32-bit hash in 12-byte records, 64-bit with the high byte of a second hash
// in 20-byte records). Names that are one of the games' absolute build paths
// are hashed as the in-game name they stand for.
//
// All functions are total: any byte sequence, the empty one included, gives a
// hash; nothing is allocated.
#include <cstdint>
#include <string>
#include <string_view>

namespace kovra {

inline constexpr int32_t kFatSmallRecordSize = 12;
inline constexpr int32_t kFatLargeRecordSize = 20;

// 12 for the game code "fifa08demo" (exact, case-sensitive), 20 for every
// other code, the empty one included.
int32_t FatRecordSize(std::string_view gameCode);

// h := 0x0047B8A2; for each byte c: h := (h + c) * 33 (mod 2^32).
uint32_t FatHashLow(std::string_view name);
// An 8-bit hash over the bytes from last to first with rising multipliers.
uint8_t FatHashHigh(std::string_view name);

// `name` translated by the build-path table, then FatHashLow alone for a
// record size of 12, or FatHashHigh * 2^32 + FatHashLow for any other size.
uint64_t FatNameHash(std::string_view name, int32_t recordSize);

// The in-game name of one of the games' build paths ("C:/FIFA/pc/obj/
// compressed/script.bin" -> "data/cmn/be/script.bin"); every other name is
// returned as it is. Comparisons are exact and case-sensitive. The result
// views either `name` or static text.
std::string_view TranslateBuildPath(std::string_view name);

// A name hash as listings show it: upper-case hexadecimal, no leading zeros.
std::string FatHashText(uint64_t hash);

}  // namespace kovra
