// Replacing a file so that it is never seen half-written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace fq {

// Writes data to a temporary file beside target, flushes it to disc and renames it over
// target, so that target holds either its old content or all of the new one, also when
// the disc fills or the program dies half-way. A symbolic link is followed to the file
// it names. A replaced file keeps its permissions; a new one gets 0666 less the umask.
// Throws EFileError when the file cannot be written; target is then as it was.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

} // namespace fq
