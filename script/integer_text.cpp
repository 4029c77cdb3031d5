/*
 * Reads an integer text in one pass: spaces, a sign, an optional base-16 prefix, then digits
 * summed into a 64-bit magnitude that is checked against the sign's limit after each digit.
 */
#include "script/integer_text.h"

namespace kovra {

namespace {

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  // In base 10 the letter 'a' has the value 10, which is not below 10, so it gives -1.
  return value < base ? value : -1;
}

}  // namespace

std::optional<int32_t> ReadIntegerText(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int base = 10;
  std::string_view rest = text.substr(pos);
  if (rest.starts_with("0x") || rest.starts_with("0X")) {
    base = 16;
    pos += 2;
  } else if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
    base = 16;
    pos += 1;
  }
  // A text with nothing after the sign and prefix, such as "-" or "0x", is not an integer.
  if (pos >= text.size()) return std::nullopt;
  // -2147483648 fits, +2147483648 does not.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; pos < text.size(); ++pos) {
    int digit = DigitValue(text[pos], base);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checking at every step keeps the magnitude below 2^35, far inside int64_t.
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

}  // namespace kovra
