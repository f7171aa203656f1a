// The options of a scan besides its resolution and area: where the device scans from,
// colour or grey, bits per sample, brightness and contrast. Each is set only where the
// device has the option writeable and offers a fitting value; a device without one
// scans as it would anyway.
#pragma once

#include "scanning/SaneOption.h"

#include <sane/sane.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fq {

// Sets "source" to its first entry that says "flatbed" (letter case ignored), unless it
// is already that. A device that refuses (ESaneError) is left as it is.
void ChooseFlatbed(SANE_Handle handle);

// The entry of a string-list option that means colour (or grey): SANE's own "Color"
// ("Gray") when listed; otherwise the first entry containing "color", "colour" or "rgb"
// ("gray" or "grey"), letter case ignored, passing over line-art, halftone, binary and
// dither modes. Nothing for another kind of option or when no entry fits.
[[nodiscard]] std::optional<std::string> PickMode(const TSaneOption& option, bool colour);
// Sets "mode" to PickMode's entry. Throws PropertyCheckError / PropertySetError.
void WriteMode(SANE_Handle handle, bool colour);

// Sets "depth" to 8 where it is numeric and offers 8. Throws PropertyCheckError /
// PropertySetError.
void WriteEightBits(SANE_Handle handle);

// A level of -100..100 (this program's scale) placed at the same point of a numeric
// option's bounds, then the nearest value of its list; the level itself when the option
// has no bounds.
[[nodiscard]] double LevelValue(const TSaneOption& option, std::int32_t level);
// Writes LevelValue to the numeric option of this name ("brightness", "contrast").
// Throws PropertyCheckError / PropertySetError.
void WriteLevel(SANE_Handle handle, std::string_view name, std::int32_t level);

} // namespace fq
