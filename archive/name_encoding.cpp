/*
 * Turns an entry name into a single flat file name and back by replacing whole substrings, going
 * through the paired tables in their order.
 */
#include "archive/name_encoding.h"

namespace kovra {
namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search resumes after the inserted text: "a/b" becomes "a[slash]b", and the next search
    // starts after "]".
    pos += to.size();
  }
  return text;
}

}  // namespace

std::string EncodeName(const std::string& name) {
  std::string result = name;
  for (size_t i = 0; i < kFlatNameChars.size(); ++i) result = ReplaceAll(result, kFlatNameChars[i], kFlatNameWords[i]);
  return result;
}

std::string DecodeName(const std::string& name) {
  std::string result = name;
  for (size_t i = 0; i < kFlatNameWords.size(); ++i) result = ReplaceAll(result, kFlatNameWords[i], kFlatNameChars[i]);
  return result;
}

}  // namespace kovra
