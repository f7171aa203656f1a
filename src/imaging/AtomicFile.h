// Replacing a file so that it is never seen half-written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace fq {

// A file's new content, written in full to a temporary file beside it and flushed to
// disc, waiting for Commit to rename it over the target. Until then the target is as it
// was; a staged file dropped without Commit is removed. So several files can be
// replaced together: stage them all, and commit only when every one is ready.
class TStagedFile {
public:
  // Writes data beside target (a symbolic link is followed to the file it names; a
  // replaced file keeps its permissions, a new one gets 0666 less the umask). Throws
  // EFileError when it cannot be written, leaving nothing behind.
  TStagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> data);
  ~TStagedFile();
  TStagedFile(TStagedFile&& other) noexcept;
  TStagedFile& operator=(TStagedFile&& other) noexcept;
  TStagedFile(const TStagedFile&) = delete;
  TStagedFile& operator=(const TStagedFile&) = delete;

  // Renames the staged file over the target. Throws EFileError when the rename fails;
  // the target is then as it was and the staged file is removed with this object.
  void Commit();

private:
  void Discard() noexcept;

  std::filesystem::path FTarget;    // as the caller named it, for messages
  std::filesystem::path FFinalPath; // the file renamed over: the target, or what its link names
  std::string FStagedPath;          // empty once committed or moved from
};

// Writes data to a temporary file beside target, flushes it to disc and renames it over
// target, so that target holds either its old content or all of the new one, also when
// the disc fills or the program dies half-way. A symbolic link is followed to the file
// it names. A replaced file keeps its permissions; a new one gets 0666 less the umask.
// Throws EFileError when the file cannot be written; target is then as it was.
void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data);
void WriteFileAtomically(const std::filesystem::path& target, std::string_view data);

} // namespace fq
