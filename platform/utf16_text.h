#pragma once
// UTF-16 text (as Windows editors save "Unicode" files) made 8-bit text, the
// form every other text of the program has: UTF-8 on Linux, the system code
// page on Windows, where a character the code page lacks becomes its default
// character ("?").
#include <cstdint>
#include <span>
#include <string>

namespace kovra {

// `bytes` are UTF-16 code units, big-endian when `bigEndian`, without a
// byte-order mark. An unpaired surrogate becomes U+FFFD (on Windows, the
// code page's default character); an odd last byte is ignored. Never raises
// but for memory.
std::string TextFromUtf16(std::span<const uint8_t> bytes, bool bigEndian);

}  // namespace kovra
