#include "imaging/RenameNoReplace.h"

#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fq {
namespace {

[[noreturn]] void ThrowCannotWrite(const std::filesystem::path& to, int error) {
  throw EFileError("Cannot write " + to.string() + ": " + std::strerror(error));
}

// The answers of a file system that does not know the flag: an old kernel (ENOSYS), or
// one whose file system cannot promise it (NFS, many FUSE file systems: EINVAL).
bool FlagUnknown(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

} // namespace

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  const int error = errno;
  if (error == EEXIST)
    return false;
  if (!FlagUnknown(error))
    ThrowCannotWrite(to, error);
  if (const std::optional<bool> linked = RenameByLink(from, to))
    return *linked;
  return RenameOverReservation(from, to);
}

std::optional<bool> RenameByLink(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    if (error == EEXIST)
      return false;
    if (error == EPERM || error == EOPNOTSUPP || error == ENOSYS)
      return std::nullopt;
    ThrowCannotWrite(to, error);
  }
  // The file is in place under its name; the second name is only a leftover, and a
  // folder that let the link be made lets it be removed.
  ::unlink(from.c_str());
  return true;
}

bool RenameOverReservation(const std::filesystem::path& from, const std::filesystem::path& to) {
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST)
      return false;
    ThrowCannotWrite(to, errno);
  }
  std::optional<TFileIdentity> reserved;
  try {
    reserved = IdentifyOpenFile(fd, to);
  } catch (const EFileError&) {
    // Without its identity the reservation could not be told from a file put there
    // later; it is empty and ours now, so it goes at once.
    const int error = errno;
    ::close(fd);
    ::unlink(to.c_str());
    ThrowCannotWrite(to, error);
  }
  ::close(fd);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    // Only the empty file made here is taken away, not one that replaced it meanwhile.
    if (IdentifyFile(to) == reserved)
      ::unlink(to.c_str());
    ThrowCannotWrite(to, error);
  }
  return true;
}

} // namespace fq
