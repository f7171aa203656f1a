// The two text rules the scanner component compares device names and option values by:
// blanks at the ends do not count, and letter case is compared byte by byte.
#pragma once

#include <string>
#include <string_view>

namespace fq {

// The text without spaces, tabs, carriage returns and line feeds at either end.
[[nodiscard]] std::string TrimBlanks(std::string_view text);

// The text with each byte put through std::tolower, so by the C library's current
// locale: ASCII capitals always, other single bytes only in an 8-bit locale.
[[nodiscard]] std::string LowerBytes(std::string_view text);

} // namespace fq
