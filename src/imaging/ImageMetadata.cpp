/*
 * Checks ICC profile headers and converts resolutions between pixels per metre and dots per inch.
 * Header fields are read big-endian at fixed offsets. The conversions round to the nearest whole
 * value and turn any unusable value into 0.
 */
#include "imaging/ImageMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fq {
namespace {

constexpr double kMetresPerInch = 0.0254;
constexpr std::size_t kIccHeaderSize = 128;

std::uint32_t BigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Compares the four bytes at the offset with the first four characters of a five-byte literal,
// leaving out its terminating zero. The caller must make sure that at + 4 lies within the span.
bool FieldIs(std::span<const std::uint8_t> bytes, std::size_t at, const char (&text)[5]) {
  return std::memcmp(bytes.data() + at, text, 4) == 0;
}

} // namespace

std::optional<std::uint32_t> DeclaredIccProfileSize(std::span<const std::uint8_t> profile) {
  if (profile.size() < 4)
    return std::nullopt;
  return BigEndian32(profile, 0);
}

std::optional<std::string> IccProfileFault(std::span<const std::uint8_t> profile) {
  // The length check comes first, so every fixed offset read below (none past byte 39) lies inside
  // the span.
  if (profile.size() < kIccHeaderSize)
    return "it is too short for an ICC profile header";
  if (profile.size() > kMaxIccProfileBytes)
    return "it is larger than " + std::to_string(kMaxIccProfileBytes) + " bytes";
  if (!FieldIs(profile, 36, "acsp"))
    return "it lacks the ICC profile signature";
  const std::uint32_t declared = BigEndian32(profile, 0);
  if (declared != profile.size())
    return "its header declares " + std::to_string(declared) + " bytes, but it holds " +
           std::to_string(profile.size());
  if (!FieldIs(profile, 16, "RGB "))
    return "it describes colours other than RGB";
  if (FieldIs(profile, 12, "link") || FieldIs(profile, 12, "abst") || FieldIs(profile, 12, "nmcl"))
    return "it is a device link, abstract or named-colour profile";
  return std::nullopt;
}

int DotsPerInchFromPerInch(double pixelsPerInch) {
  if (!std::isfinite(pixelsPerInch) || pixelsPerInch <= 0)
    return 0;
  const double rounded = std::round(pixelsPerInch);
  if (rounded < 1 || rounded > std::numeric_limits<int>::max())
    return 0;
  return static_cast<int>(rounded);
}

// Example: 11811 pixels per metre × 0.0254 = 299.9994, which rounds to 300.
int DotsPerInchFromPerMetre(double pixelsPerMetre) {
  return DotsPerInchFromPerInch(pixelsPerMetre * kMetresPerInch);
}

std::uint32_t PixelsPerMetreFromDPI(int dpi) {
  if (dpi <= 0)
    return 0;
  // Example: 300 / 0.0254 = 11811.02, rounded to 11811. Larger results are clamped to 2^31 - 1
  // before the cast.
  const double perMetre = std::round(dpi / kMetresPerInch);
  constexpr double kLargest = 2147483647.0;
  return static_cast<std::uint32_t>(std::min(perMetre, kLargest));
}

} // namespace fq
