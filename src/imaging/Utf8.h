// Reading UTF-8 text one code point at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace fq {

// The first code point of well-formed UTF-8 at text[pos] (pos < text.size()), with its
// length in bytes; nothing when the bytes there are not well-formed (overlong, a
// surrogate, cut short, a stray byte).
[[nodiscard]] std::optional<std::pair<char32_t, std::size_t>> Utf8CodePoint(std::string_view text, std::size_t pos);

} // namespace fq
