// The colour profile of a JPEG file: the ICC profile carried in APP2 "ICC_PROFILE"
// segments, each holding one numbered chunk of it.
#pragma once

#include "imaging/ImageMetadata.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fq {

// The profile of a JPEG file's bytes, its chunks joined in the order of their numbers;
// only the dpi field stays 0. Segments are walked from the start of image up to the
// start of scan, every length checked against the end of the bytes. A damaged set
// (chunk numbers missing, repeated or beyond the count, counts that differ, a declared
// profile size other than the chunks' total, a profile IccProfileFault refuses) gives
// no profile and a note saying why; the joined profile is allocated only after its
// declared size has matched the chunks found. Bytes that are no JPEG give neither.
[[nodiscard]] TImageMetadata ReadJpegIccProfile(std::span<const std::uint8_t> bytes);

// Adds a profile to an encoded JPEG file as APP2 chunks of at most 65519 bytes each,
// right after the JFIF APP0 segment (or after the start of image when there is none).
// Returns false and leaves the bytes as they were when there is nothing to add, the
// bytes are no JPEG, or the profile needs more than 255 chunks.
bool AddJpegIccProfile(std::vector<std::uint8_t>& jpeg, std::span<const std::uint8_t> profile);

} // namespace fq
