#include "imaging/FileBytes.h"

#include "imaging/ImageErrors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace fq {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

FileHandle OpenForReading(const std::filesystem::path& path) {
  FileHandle f(std::fopen(path.c_str(), "rb"));
  if (!f)
    throw EFileError("Cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat info {};
  if (fstat(fileno(f.get()), &info) == 0 && S_ISDIR(info.st_mode))
    throw EFileError("Cannot open " + path.string() + ": it is a folder");
  return f;
}

// Reads until maxBytes are in or the file ends.
std::vector<std::uint8_t> ReadUpTo(std::FILE* f, const std::filesystem::path& path, std::size_t maxBytes) {
  std::vector<std::uint8_t> bytes;
  std::size_t chunk = 1 << 16;
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(chunk, maxBytes - bytes.size());
    const std::size_t old = bytes.size();
    bytes.resize(old + want);
    const std::size_t got = std::fread(bytes.data() + old, 1, want, f);
    bytes.resize(old + got);
    if (got < want) {
      if (std::ferror(f))
        throw EFileError("Cannot read " + path.string() + ": " + std::strerror(errno));
      break;
    }
    chunk = std::min<std::size_t>(chunk * 2, 1 << 26);
  }
  return bytes;
}

} // namespace

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  FileHandle f = OpenForReading(path);
  // Size the buffer once for regular files; anything else (a pipe, say) is read in chunks.
  struct stat info {};
  if (fstat(fileno(f.get()), &info) == 0 && S_ISREG(info.st_mode)) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (got != bytes.size() && std::ferror(f.get()))
      throw EFileError("Cannot read " + path.string() + ": " + std::strerror(errno));
    bytes.resize(got);
    if (got == static_cast<std::size_t>(info.st_size)) {
      const auto rest = ReadUpTo(f.get(), path, SIZE_MAX); // a file that grew meanwhile
      bytes.insert(bytes.end(), rest.begin(), rest.end());
    }
    return bytes;
  }
  return ReadUpTo(f.get(), path, SIZE_MAX);
}

std::vector<std::uint8_t> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes) {
  FileHandle f = OpenForReading(path);
  return ReadUpTo(f.get(), path, maxBytes);
}

} // namespace fq
