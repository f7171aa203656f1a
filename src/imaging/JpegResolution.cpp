#include "imaging/JpegResolution.h"

#include "imaging/Exif.h"
#include "imaging/FileBytes.h"
#include "imaging/ImageErrors.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fq {
namespace {

constexpr int kDefaultDPI = 96;

// The JFIF header is looked for only this far into the file.
constexpr std::size_t kJfifSearchBytes = 50;

// Offsets of the density fields from the start of the "JFIF\0" signature.
constexpr std::size_t kUnitOffset = 7;
constexpr std::size_t kXDensityOffset = 8;
constexpr std::size_t kYDensityOffset = 10;
constexpr std::size_t kDensityFieldsEnd = 12;

constexpr std::uint8_t kUnitInch = 1;
constexpr std::uint8_t kUnitCentimetre = 2;

// Where the signature "JFIF\0" starts within the first bytes, if it does.
std::optional<std::size_t> FindJfifSignature(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::uint8_t, 5> kSignature{'J', 'F', 'I', 'F', 0};
  const auto searched = bytes.first(std::min(bytes.size(), kJfifSearchBytes));
  const auto found = std::search(searched.begin(), searched.end(), kSignature.begin(), kSignature.end());
  if (found == searched.end())
    return std::nullopt;
  return static_cast<std::size_t>(found - searched.begin());
}

std::uint16_t BigEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// A density in dots per centimetre as dots per inch, rounded to the nearest integer
// (ties to even) in exact integer arithmetic.
int CentimetresToInches(int dotsPerCentimetre) {
  const int hundredths = dotsPerCentimetre * 254;
  const int quotient = hundredths / 100;
  const int remainder = hundredths % 100;
  return remainder > 50 || (remainder == 50 && quotient % 2 == 1) ? quotient + 1 : quotient;
}

int JfifDPI(std::span<const std::uint8_t> bytes) {
  const auto j = FindJfifSignature(bytes);
  if (!j)
    return kDefaultDPI;
  if (*j + kDensityFieldsEnd > bytes.size())
    throw EDecodeError("The JFIF header of the file is truncated");
  const std::uint8_t unit = bytes[*j + kUnitOffset];
  int x = BigEndian16(bytes, *j + kXDensityOffset);
  int y = BigEndian16(bytes, *j + kYDensityOffset);
  // Without a unit the numbers are only an aspect ratio; they are taken as they stand,
  // and the floor of 96 keeps the usual 1 x 1 from meaning anything.
  if (unit == kUnitCentimetre) {
    x = CentimetresToInches(x);
    y = CentimetresToInches(y);
  }
  return std::max({kDefaultDPI, x, y});
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void ThrowFileError(const char* what, const std::filesystem::path& path, int error) {
  throw EFileError(std::string(what) + " " + path.string() + ": " + std::strerror(error));
}

} // namespace

int ReadImageDPI(const std::filesystem::path& path) {
  return ParseFilePrefix(path, [](std::span<const std::uint8_t> bytes) { return ImageDPIFromBytes(bytes); });
}

int ImageDPIFromBytes(std::span<const std::uint8_t> bytes) {
  TExif exif;
  exif.ReadFromBytes(bytes);
  const std::uint32_t exifDPI = std::max(exif.XResolution(), exif.YResolution());
  // A valid EXIF block without a usable resolution says nothing; the JFIF header may.
  if (exif.Valid() && exifDPI > 0)
    return static_cast<int>(std::min<std::uint32_t>(exifDPI, std::numeric_limits<int>::max()));
  return JfifDPI(bytes);
}

void WriteJfifDensity(const std::filesystem::path& path, int xDpi, int yDpi) {
  FileHandle file(std::fopen(path.c_str(), "r+b"));
  if (!file)
    ThrowFileError("Cannot open", path, errno);
  std::array<std::uint8_t, kJfifSearchBytes> head{};
  const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
  if (got < head.size() && std::ferror(file.get()))
    ThrowFileError("Cannot read", path, errno);
  const std::span<std::uint8_t> bytes(head.data(), got);
  const auto j = FindJfifSignature(bytes);
  if (!j || !StampJfifDensity(bytes, xDpi, yDpi))
    return;
  // Only the five density bytes go back; the rest of the file stays as it is.
  const std::size_t start = *j + kUnitOffset;
  const std::size_t count = kDensityFieldsEnd - kUnitOffset;
  if (std::fseek(file.get(), static_cast<long>(start), SEEK_SET) != 0 ||
      std::fwrite(head.data() + start, 1, count, file.get()) != count || std::fflush(file.get()) != 0)
    ThrowFileError("Cannot write", path, errno);
  if (std::fclose(file.release()) != 0)
    ThrowFileError("Cannot write", path, errno);
}

bool StampJfifDensity(std::span<std::uint8_t> bytes, int xDpi, int yDpi) {
  const auto j = FindJfifSignature(bytes);
  if (!j || *j + kDensityFieldsEnd > bytes.size())
    return false;
  // The fields hold 16 bits; larger values keep their low 16 bits.
  const auto x = static_cast<std::uint16_t>(static_cast<unsigned>(xDpi));
  const auto y = static_cast<std::uint16_t>(static_cast<unsigned>(yDpi));
  bytes[*j + kUnitOffset] = kUnitInch;
  bytes[*j + kXDensityOffset] = static_cast<std::uint8_t>(x >> 8);
  bytes[*j + kXDensityOffset + 1] = static_cast<std::uint8_t>(x & 0xFF);
  bytes[*j + kYDensityOffset] = static_cast<std::uint8_t>(y >> 8);
  bytes[*j + kYDensityOffset + 1] = static_cast<std::uint8_t>(y & 0xFF);
  return true;
}

} // namespace fq
