// Round and Trunc as detection uses them, on extended-precision values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace fq {

// The nearest integer, ties to even (the default rounding mode of the floating-point
// unit, which nothing in the program changes). Values beyond the 32-bit range saturate at
// its ends and NaN gives 0, so that a wild split cannot make an undefined conversion.
[[nodiscard]] inline std::int32_t RoundToInt(long double value) {
  const long double rounded = std::nearbyint(value);
  if (!(rounded == rounded))
    return 0;
  if (rounded >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (rounded <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

// The integer part, toward zero, saturating like RoundToInt.
[[nodiscard]] inline std::int32_t TruncToInt(long double value) {
  // The taken-map sampling runs this for every sample. A direct conversion switches the
  // floating-point unit's rounding mode twice per call, which some processors make very
  // slow; through double the conversion needs no mode switch. Rounding to double can carry
  // a value just short of an integer up onto it (never across one), which the comparison
  // in extended precision takes back.
  if (value > -1073741824.0L && value < 1073741824.0L) {
    std::int32_t truncated = static_cast<std::int32_t>(static_cast<double>(value));
    if (value >= 0 ? static_cast<long double>(truncated) > value : static_cast<long double>(truncated) < value)
      truncated += value >= 0 ? -1 : 1;
    return truncated;
  }
  if (value > -2147483648.0L && value < 2147483648.0L)
    return static_cast<std::int32_t>(value);
  const long double truncated = std::trunc(value);
  if (!(truncated == truncated))
    return 0;
  if (truncated >= static_cast<long double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (truncated <= static_cast<long double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(truncated);
}

} // namespace fq
