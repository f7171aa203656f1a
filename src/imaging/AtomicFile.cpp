#include "imaging/AtomicFile.h"

#include "imaging/ImageErrors.h"
#include "imaging/RenameNoReplace.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fq {
namespace {

std::string ErrnoText(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// The umask, read without changing it: umask() can only be read by setting it, which
// would race with files created meanwhile on other threads.
mode_t ProcessUmask() {
  static const mode_t mask = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("Umask:", 0) == 0)
        return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return static_cast<mode_t>(022);
  }();
  return mask;
}

// A temporary file that is closed and removed unless it was committed.
class TTempFile {
public:
  TTempFile(int fd, std::string path) : FDescriptor(fd), FPath(std::move(path)) {}
  ~TTempFile() {
    if (FDescriptor >= 0)
      ::close(FDescriptor);
    if (!FCommitted)
      ::unlink(FPath.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  [[nodiscard]] int Descriptor() const { return FDescriptor; }
  [[nodiscard]] const std::string& Path() const { return FPath; }
  // Closes the descriptor, reporting what close reports (the last chance of a write error).
  bool Close() {
    const int fd = FDescriptor;
    FDescriptor = -1;
    return ::close(fd) == 0;
  }
  // The file is no longer removed here: its new owner sees to it.
  void HandOver() { FCommitted = true; }

private:
  int FDescriptor;
  std::string FPath;
  bool FCommitted = false;
};

// The folder a file is renamed within, for the fsync that makes the rename durable.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

} // namespace

TStagedFile::TStagedFile(const std::filesystem::path& target, std::span<const std::uint8_t> data)
    : FTarget(target), FFinalPath(target) {
  // Renaming over a symbolic link would replace the link; write the file it names.
  std::error_code error;
  if (std::filesystem::is_symlink(target, error)) {
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    if (!error)
      FFinalPath = resolved;
  }

  // The temporary file lies beside the target so that the rename cannot cross file systems.
  std::string pattern = (FolderOf(FFinalPath) / ("." + FFinalPath.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    throw EFileError(ErrnoText("Cannot write", target));
  // Moved, not copied: a copy could run out of memory before the file has its guard.
  TTempFile temp(fd, std::move(pattern));

  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = ::write(temp.Descriptor(), data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw EFileError(ErrnoText("Cannot write", target));
    }
    written += static_cast<std::size_t>(n);
  }
  // Keep the permissions of the file being replaced; a new file gets what open() would give.
  struct stat info {};
  const mode_t mode = ::stat(FFinalPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : (0666 & ~ProcessUmask());
  if (::fchmod(temp.Descriptor(), mode) != 0 || ::fsync(temp.Descriptor()) != 0)
    throw EFileError(ErrnoText("Cannot write", target));
  FIdentity = IdentifyOpenFile(temp.Descriptor(), target);
  if (!temp.Close())
    throw EFileError(ErrnoText("Cannot write", target));
  // From here this object removes the file when it is not committed.
  FStagedPath = temp.Path();
  temp.HandOver();
}

TStagedFile::~TStagedFile() { Discard(); }

TStagedFile::TStagedFile(TStagedFile&& other) noexcept
    : FTarget(std::move(other.FTarget)), FFinalPath(std::move(other.FFinalPath)),
      FStagedPath(std::exchange(other.FStagedPath, std::string())), FIdentity(other.FIdentity) {}

TStagedFile& TStagedFile::operator=(TStagedFile&& other) noexcept {
  if (this != &other) {
    Discard();
    FTarget = std::move(other.FTarget);
    FFinalPath = std::move(other.FFinalPath);
    FStagedPath = std::exchange(other.FStagedPath, std::string());
    FIdentity = other.FIdentity;
  }
  return *this;
}

void TStagedFile::Discard() noexcept {
  if (!FStagedPath.empty())
    ::unlink(FStagedPath.c_str());
  FStagedPath.clear();
}

void TStagedFile::RequireStaged(const std::filesystem::path& target) const {
  if (FStagedPath.empty())
    throw EFileError("Cannot write " + target.string() + ": nothing is staged for it");
}

void TStagedFile::Commit() {
  RequireStaged(FTarget);
  if (::rename(FStagedPath.c_str(), FFinalPath.c_str()) != 0)
    throw EFileError(ErrnoText("Cannot write", FTarget));
  Committed();
}

bool TStagedFile::CommitNew() {
  RequireStaged(FTarget);
  if (!RenameNoReplace(FStagedPath, FFinalPath))
    return false;
  Committed();
  return true;
}

bool TStagedFile::CommitNew(const std::filesystem::path& target) {
  RequireStaged(target);
  if (!RenameNoReplace(FStagedPath, target))
    return false;
  FTarget = target;
  FFinalPath = target;
  Committed();
  return true;
}

bool TStagedFile::CommitReplacing(const TFileIdentity& seen) {
  const std::optional<TFileIdentity> there = IdentifyFile(FFinalPath);
  if (!there)
    return CommitNew();
  if (*there != seen)
    return false;
  Commit();
  return true;
}

void TStagedFile::Committed() {
  FStagedPath.clear();
  // Make the rename itself durable; the file is complete either way, so a failure here
  // is not worth reporting.
  const int folderFd = ::open(FolderOf(FFinalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
  TStagedFile(target, data).Commit();
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  WriteFileAtomically(target, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

} // namespace fq
