#include "imaging/AtomicFile.h"

#include "imaging/ImageErrors.h"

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
  void Commit() { FCommitted = true; }

private:
  int FDescriptor;
  std::string FPath;
  bool FCommitted = false;
};

void WriteBytes(const std::filesystem::path& target, const std::uint8_t* data, std::size_t size) {
  // Renaming over a symbolic link would replace the link; write the file it names.
  std::filesystem::path finalPath = target;
  std::error_code error;
  if (std::filesystem::is_symlink(target, error)) {
    const auto resolved = std::filesystem::weakly_canonical(target, error);
    if (!error)
      finalPath = resolved;
  }
  std::filesystem::path folder = finalPath.parent_path();
  if (folder.empty())
    folder = ".";

  // The temporary file lies beside the target so that the rename cannot cross file systems.
  std::string pattern = (folder / ("." + finalPath.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0)
    throw EFileError(ErrnoText("Cannot write", target));
  // Moved, not copied: a copy could run out of memory before the file has its guard.
  TTempFile temp(fd, std::move(pattern));

  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(temp.Descriptor(), data + written, size - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      throw EFileError(ErrnoText("Cannot write", target));
    }
    written += static_cast<std::size_t>(n);
  }
  // Keep the permissions of the file being replaced; a new file gets what open() would give.
  struct stat info {};
  const mode_t mode = ::stat(finalPath.c_str(), &info) == 0 ? (info.st_mode & 07777) : (0666 & ~ProcessUmask());
  if (::fchmod(temp.Descriptor(), mode) != 0 || ::fsync(temp.Descriptor()) != 0 || !temp.Close())
    throw EFileError(ErrnoText("Cannot write", target));
  if (::rename(temp.Path().c_str(), finalPath.c_str()) != 0)
    throw EFileError(ErrnoText("Cannot write", target));
  temp.Commit();

  // Make the rename itself durable; the file is complete either way, so a failure here
  // is not worth reporting.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
}

} // namespace

void WriteFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> data) {
  WriteBytes(target, data.data(), data.size());
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view data) {
  WriteBytes(target, reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

} // namespace fq
