#pragma once
// Integer texts of scripts and configuration documents: optional leading
// blanks, an optional "+" or "-", then decimal digits, or hexadecimal digits
// after one of the prefixes "$", "x", "X", "0x", "0X". Nothing may follow the
// digits. A value that does not fit a signed 32-bit integer is not an integer.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kovra {

// The value, or nullopt for any text that is not an integer text. Never raises.
std::optional<int32_t> ReadIntegerText(std::string_view text);

}  // namespace kovra
