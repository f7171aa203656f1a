/*
 * Decodes one UTF-8 sequence: the lead byte gives the length and its payload bits, each
 * continuation byte adds six more bits, and the result is refused when it is overlong, above
 * U+10FFFF or a surrogate.
 */
#include "imaging/Utf8.h"

namespace fq {

std::optional<std::pair<char32_t, std::size_t>> Utf8CodePoint(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80)
    return std::pair<char32_t, std::size_t>{lead, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
    minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (pos + length > text.size())
    return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80)
      return std::nullopt;
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 decodes to 0, which is below 0x80, so it gives
  // nothing.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return std::nullopt;
  return std::pair<char32_t, std::size_t>{cp, length};
}

} // namespace fq
