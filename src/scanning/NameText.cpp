/*
 * Normalises text for comparing device names and option values: TrimBlanks drops ASCII blanks at
 * both ends, and LowerBytes lowers each byte through std::tolower.
 */
#include "scanning/NameText.h"

#include <cctype>

namespace fq {

std::string TrimBlanks(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

std::string LowerBytes(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

} // namespace fq
