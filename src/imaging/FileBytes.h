// Reading whole files, for the decoders and the resolution readers.
#pragma once

#include "imaging/ImageErrors.h"
#include "imaging/LargeArray.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace fq {

// All bytes of a file, opened read-only, in large-block memory (a scan's few megabytes
// arrive without a page fault per 4 KB). Throws EFileError when the file cannot be
// opened or read.
[[nodiscard]] TLargeArray<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// At most the first maxBytes bytes of a file, opened read-only (fewer when the file is
// shorter). Throws EFileError when the file cannot be opened or read.
[[nodiscard]] std::vector<std::uint8_t> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes);

// How much of a file the readers of resolution records look at first: enough for every
// marker they search and for a whole APP1 segment (at most 64 KiB).
inline constexpr std::size_t kRecordPrefixBytes = std::size_t{1} << 17;

// Runs parse on the first kRecordPrefixBytes of a file and returns its result. Only when
// that throws EDecodeError and the file is longer (a record pointing further on) is parse
// run again on the whole file, so that a huge scan is not read whole for a few bytes.
template <class Parse>
auto ParseFilePrefix(const std::filesystem::path& path, Parse parse) {
  const std::vector<std::uint8_t> prefix = ReadFilePrefix(path, kRecordPrefixBytes);
  if (prefix.size() < kRecordPrefixBytes)
    return parse(prefix);
  try {
    return parse(prefix);
  } catch (const EDecodeError&) {
    return parse(ReadFileBytes(path));
  }
}

} // namespace fq
