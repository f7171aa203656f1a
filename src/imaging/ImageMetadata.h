// What an image file records beside its pixels and a photo cut from it keeps: the
// resolution and the colour profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fq {

struct TImageMetadata {
  int dpi = 0;                          // dots per inch on both axes; 0: none recorded
  std::vector<std::uint8_t> iccProfile; // a whole ICC profile of RGB data, as stored; empty: none
  std::string profileNote;              // when the file's profile was dropped: why; else empty
};

// The largest colour profile read or written. A JPEG file can hold at most 255 chunks
// of 65519 bytes; real profiles stay far below either.
inline constexpr std::size_t kMaxIccProfileBytes = 255 * 65519;

// The size of a profile as its header declares it (the first four bytes, big-endian),
// or nothing when fewer than four bytes are given.
[[nodiscard]] std::optional<std::uint32_t> DeclaredIccProfileSize(std::span<const std::uint8_t> profile);

// Why a profile cannot be kept with a photo of 8-bit RGB pixels, or nothing when it can:
// it must be a whole ICC profile (header with the "acsp" signature, declared size equal
// to its length, at most kMaxIccProfileBytes) for RGB data, and not a device link,
// abstract or named-colour profile, which describe no image.
[[nodiscard]] std::optional<std::string> IccProfileFault(std::span<const std::uint8_t> profile);

// A resolution in pixels per metre as dots per inch, rounded to the nearest; 0 when
// the value is not finite, not positive, or rounds to 0 or beyond the range of int.
[[nodiscard]] int DotsPerInchFromPerMetre(double pixelsPerMetre);

// The same from a value in pixels per inch.
[[nodiscard]] int DotsPerInchFromPerInch(double pixelsPerInch);

// Dots per inch as pixels per metre, rounded to the nearest and capped at 2^31 - 1
// (the largest a PNG file stores); 0 for 0 or less.
[[nodiscard]] std::uint32_t PixelsPerMetreFromDPI(int dpi);

} // namespace fq
