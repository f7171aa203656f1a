// Putting a finished file under a name only while no other file bears it: the step that
// keeps writers sharing a folder (two runs of the batch command, the window and a run)
// from replacing each other's files.
#pragma once

#include <filesystem>
#include <optional>

namespace fq {

// Gives the file at from the name to (in the same file system) only when nothing bears
// that name: returns false, the file still at from, when something does, also something
// put there at the same instant by another process, since the file system itself
// decides. A symbolic link under to counts as taken, dangling or not. Uses renameat2
// with RENAME_NOREPLACE; where the file system cannot refuse a rename that way (EINVAL,
// ENOSYS, EOPNOTSUPP) RenameByLink, and where it has no hard links either,
// RenameOverReservation. Throws EFileError ("Cannot write " + to + ": " + the system's
// reason) for any other failure; from is then as it was.
[[nodiscard]] bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The ways RenameNoReplace falls back on, apart for their tests; each promises what it
// promises, and throws as it does.
//
// A hard link under to, which link() refuses to make over an existing name, then from
// removed: for that moment the file bears both names, and a program ended right then
// leaves from behind. Nothing when the file system has no hard links (EPERM, EOPNOTSUPP,
// ENOSYS); from is then as it was.
[[nodiscard]] std::optional<bool> RenameByLink(const std::filesystem::path& from, const std::filesystem::path& to);
// An empty file made under to with O_EXCL, which refuses an existing name, and from
// renamed over it: for that moment to shows an empty file, and a program ended right
// then leaves it. When the rename fails, the empty file is removed again.
[[nodiscard]] bool RenameOverReservation(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace fq
