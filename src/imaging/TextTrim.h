// Typed and stored names (a base name, a split's file name, an output folder) are taken
// without the blanks and control characters a paste or a hand-edited file leaves at
// their ends.
#pragma once

#include <string>
#include <string_view>

namespace fq {

// The text with every byte up to and including the space (so every ASCII control
// character too) removed from both ends. Bytes of multi-byte UTF-8 sequences are above
// the space and always stay; nothing inside the text changes.
[[nodiscard]] std::string TrimText(std::string_view text);

} // namespace fq
