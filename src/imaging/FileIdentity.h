// Telling whether a name still stands for the file it stood for when it was looked at:
// what a save that may replace a file compares just before it does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace fq {

// One file as it was when looked at: which file (device and inode) and its content's
// size and last change. Another file put under the name, and the same file written
// again, compare unequal. An inode number can come back for a new file once the old one
// is deleted; size and time to the nanosecond tell those apart in practice.
struct TFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  friend bool operator==(const TFileIdentity&, const TFileIdentity&) = default;
};

// The file path names now (a symbolic link followed), or nothing when there is none or
// it cannot be looked at (a folder that cannot be searched): a write that meets a file
// there all the same finds it in its way.
[[nodiscard]] std::optional<TFileIdentity> IdentifyFile(const std::filesystem::path& path);

// The open file's identity (fstat). Throws EFileError when it cannot be looked at.
[[nodiscard]] TFileIdentity IdentifyOpenFile(int descriptor, const std::filesystem::path& path);

} // namespace fq
