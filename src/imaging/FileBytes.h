// Reading whole files, for the decoders and the resolution readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace fq {

// All bytes of a file, opened read-only. Throws EFileError when the file cannot be
// opened or read.
[[nodiscard]] std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// At most the first maxBytes bytes of a file, opened read-only (fewer when the file is
// shorter). Throws EFileError when the file cannot be opened or read.
[[nodiscard]] std::vector<std::uint8_t> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes);

} // namespace fq
