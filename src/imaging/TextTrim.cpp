#include "imaging/TextTrim.h"

namespace fq {
namespace {

// Compared unsigned: as plain char, the bytes of UTF-8 sequences would count as below
// the space and be cut off a name such as "Fotó".
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

std::string TrimText(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back()))
    text.remove_suffix(1);
  return std::string(text);
}

} // namespace fq
