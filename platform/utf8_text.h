#pragma once
// UTF-8 encoding of single code points, for the readers that decode
// references ("&#x41;", "\x41") into text.
#include <cstdint>
#include <string>

namespace kovra {

// Appends the UTF-8 bytes of `code` (at most U+10FFFF) to `out`.
void AppendUtf8(std::string& out, uint32_t code);

}  // namespace kovra
