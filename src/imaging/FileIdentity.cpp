/*
 * Turns stat data into TFileIdentity values through IdentityOf, so both entry points fill the same
 * fields and compare field by field. IdentifyFile looks up a path and gives nothing on any
 * failure. IdentifyOpenFile looks at an open descriptor and throws instead.
 */
#include "imaging/FileIdentity.h"

#include "imaging/ImageErrors.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace fq {
namespace {

TFileIdentity IdentityOf(const struct stat& info) {
  TFileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::int64_t>(info.st_size);
  identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
  identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return identity;
}

} // namespace

std::optional<TFileIdentity> IdentifyFile(const std::filesystem::path& path) {
  struct stat info {};
  // A missing file, a broken link and a denied lookup all give the same empty result.
  if (::stat(path.c_str(), &info) != 0)
    return std::nullopt;
  return IdentityOf(info);
}

TFileIdentity IdentifyOpenFile(int descriptor, const std::filesystem::path& path) {
  struct stat info {};
  if (::fstat(descriptor, &info) != 0)
    throw EFileError("Cannot write " + path.string() + ": " + std::strerror(errno));
  return IdentityOf(info);
}

} // namespace fq
