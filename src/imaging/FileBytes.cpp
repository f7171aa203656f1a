/*
 * Reads files' bytes for the imaging layer, opened read-only in binary mode. OpenForReading opens
 * a file and refuses a folder; ReadFileBytes and ReadFilePrefix both start there. ReadFileBytes
 * sizes one large array from fstat for a regular file, then hands whatever is left to ReadUpTo's
 * growing chunks. ReadFilePrefix is ReadUpTo with a cap. Each handle is closed by FileCloser when
 * it leaves scope, on a throw as well.
 */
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
  // A folder is refused here with its own message instead of being left to fail at the first read.
  if (fstat(fileno(f.get()), &info) == 0 && S_ISDIR(info.st_mode))
    throw EFileError("Cannot open " + path.string() + ": it is a folder");
  return f;
}

// Reads until maxBytes are in or the file ends.
std::vector<std::uint8_t> ReadUpTo(std::FILE* f, const std::filesystem::path& path, std::size_t maxBytes) {
  std::vector<std::uint8_t> bytes;
  // Chunks start at 64 KiB and double after each full read, up to 64 MiB. A 128 KiB prefix takes
  // two 64 KiB reads, while a long stream needs few resizes.
  std::size_t chunk = 1 << 16;
  while (bytes.size() < maxBytes) {
    const std::size_t want = std::min(chunk, maxBytes - bytes.size());
    const std::size_t old = bytes.size();
    bytes.resize(old + want);
    const std::size_t got = std::fread(bytes.data() + old, 1, want, f);
    // The vector is trimmed to what fread delivered, so it never holds bytes that were not read.
    bytes.resize(old + got);
    // On a short read, a stream error throws; otherwise the file has ended and the bytes so far
    // are the result.
    if (got < want) {
      if (std::ferror(f))
        throw EFileError("Cannot read " + path.string() + ": " + std::strerror(errno));
      break;
    }
    chunk = std::min<std::size_t>(chunk * 2, 1 << 26);
  }
  return bytes;
}

// The first count bytes of an array.
TLargeArray<std::uint8_t> Prefix(const TLargeArray<std::uint8_t>& bytes, std::size_t count) {
  TLargeArray<std::uint8_t> prefix(count);
  // count must not exceed bytes.size(); the only caller passes the count fread returned.
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), prefix.begin());
  return prefix;
}

} // namespace

TLargeArray<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  FileHandle f = OpenForReading(path);
  // Sized once for regular files; anything else (a pipe, say), or a file that grew
  // meanwhile, is read in chunks and copied over.
  struct stat info {};
  std::size_t got = 0;
  TLargeArray<std::uint8_t> bytes;
  // When fstat fails or the file is not regular, bytes stays as constructed and got stays 0, so
  // every byte comes from ReadUpTo below.
  if (fstat(fileno(f.get()), &info) == 0 && S_ISREG(info.st_mode)) {
    bytes = TLargeArray<std::uint8_t>(static_cast<std::size_t>(info.st_size));
    got = std::fread(bytes.data(), 1, bytes.size(), f.get());
    if (got != bytes.size()) {
      if (std::ferror(f.get()))
        throw EFileError("Cannot read " + path.string() + ": " + std::strerror(errno));
      return Prefix(bytes, got); // shrank meanwhile
    }
  }
  // After a full sized read, this goes on reading to catch data appended since fstat; usually it
  // finds the end at once and returns empty.
  const std::vector<std::uint8_t> rest = ReadUpTo(f.get(), path, SIZE_MAX);
  if (rest.empty())
    return bytes;
  // The first got bytes come from the sized read, followed by the chunked rest; for a 10-byte file
  // that grew by 3, whole has 13.
  TLargeArray<std::uint8_t> whole(got + rest.size());
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got), whole.begin());
  std::copy(rest.begin(), rest.end(), whole.begin() + static_cast<std::ptrdiff_t>(got));
  return whole;
}

std::vector<std::uint8_t> ReadFilePrefix(const std::filesystem::path& path, std::size_t maxBytes) {
  FileHandle f = OpenForReading(path);
  return ReadUpTo(f.get(), path, maxBytes);
}

} // namespace fq
