#include "imaging/Exif.h"

#include "imaging/FileBytes.h"
#include "imaging/ImageErrors.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

namespace fq {
namespace {

constexpr std::uint16_t kTagXResolution = 282;
constexpr std::uint16_t kTagYResolution = 283;
constexpr std::uint16_t kTagResolutionUnit = 296;
constexpr std::uint16_t kUnitCentimetre = 3;

// The APP1 marker is looked for only near the start: after at most this many 2-byte
// steps the file is taken to have none.
constexpr int kMaxMarkerPairs = 1001;

// Reads of fixed size at offsets taken from the file: every one is checked against the
// end of the bytes, so a damaged or hostile file ends in EDecodeError, not in a read
// outside the buffer.
class TByteReader {
public:
  explicit TByteReader(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

  [[nodiscard]] std::uint64_t Size() const { return FBytes.size(); }

  [[nodiscard]] std::span<const std::uint8_t> At(std::uint64_t offset, std::uint64_t count) const {
    if (offset > FBytes.size() || count > FBytes.size() - offset)
      throw EDecodeError("The EXIF block of the file is truncated or points outside the file");
    return FBytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
  }

  [[nodiscard]] std::uint16_t U16(std::uint64_t offset, bool bigEndian) const {
    const auto b = At(offset, 2);
    return bigEndian ? static_cast<std::uint16_t>(b[0] << 8 | b[1]) : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
  }

  [[nodiscard]] std::uint32_t U32(std::uint64_t offset, bool bigEndian) const {
    const auto b = At(offset, 4);
    if (bigEndian)
      return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
    return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
  }

private:
  std::span<const std::uint8_t> FBytes;
};

bool StartsWith(std::span<const std::uint8_t> bytes, std::uint8_t first, std::uint8_t second) {
  return bytes.size() >= 2 && bytes[0] == first && bytes[1] == second;
}

// numerator / denominator rounded to the nearest integer, ties to even, in exact
// integer arithmetic (a tie such as 601/2 must not depend on floating-point luck).
std::uint64_t RoundedQuotient(std::uint64_t numerator, std::uint64_t denominator) {
  const std::uint64_t quotient = numerator / denominator;
  const std::uint64_t twiceRemainder = 2 * (numerator % denominator);
  if (twiceRemainder > denominator || (twiceRemainder == denominator && quotient % 2 == 1))
    return quotient + 1;
  return quotient;
}

struct TRational {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

// A resolution rational in dots per inch; 0 when it cannot be used. Centimetres are
// converted before rounding, so the value is rounded once.
std::uint32_t DotsPerInch(TRational value, bool centimetres) {
  if (value.denominator == 0)
    return 0;
  const std::uint64_t dpi = centimetres ? RoundedQuotient(std::uint64_t{value.numerator} * 254,
                                                          std::uint64_t{value.denominator} * 100)
                                        : RoundedQuotient(value.numerator, value.denominator);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(dpi, std::numeric_limits<std::uint32_t>::max()));
}

struct TExifRecord {
  bool valid = false;
  bool swap = false;
  std::uint32_t xResolution = 0;
  std::uint32_t yResolution = 0;
};

TExifRecord ParseExif(std::span<const std::uint8_t> bytes) {
  TExifRecord record;
  const TByteReader reader(bytes);

  if (!StartsWith(reader.At(0, 2), 0xFF, 0xD8))
    return record;

  // The APP1 segment is looked for where writers usually put it: right after the start
  // of image, or after a JFIF APP0 of the usual 16 bytes.
  std::uint64_t marker = 2;
  auto head = reader.At(marker, 9);
  if (StartsWith(head, 0xFF, 0xE0)) {
    marker = 20;
    head = reader.At(marker, 9);
  }
  if (!StartsWith(head, 0xFF, 0xE1)) {
    // Otherwise step through the next bytes two at a time. The steps keep the parity of
    // where they start, so a marker at the other parity is not seen; reaching the end of
    // the file only means there is no APP1.
    const std::uint64_t searchStart = marker + 9;
    bool found = false;
    for (int pair = 0; pair < kMaxMarkerPairs; ++pair) {
      const std::uint64_t at = searchStart + 2 * static_cast<std::uint64_t>(pair);
      if (at + 2 > reader.Size())
        break;
      if (StartsWith(reader.At(at, 2), 0xFF, 0xE1)) {
        marker = at;
        found = true;
        break;
      }
    }
    if (!found)
      return record;
    head = reader.At(marker, 9);
  }
  record.valid = true;

  // An APP1 segment may hold something else than EXIF (an XMP packet, for one); its
  // bytes are not TIFF data and give no resolution.
  static constexpr std::uint8_t kExifSignature[] = {'E', 'x', 'i', 'f', 0};
  if (std::memcmp(head.data() + 4, kExifSignature, sizeof kExifSignature) != 0)
    return record;
  const auto header = reader.At(marker + 9, 11);
  const std::uint64_t tiff = marker + 10;
  const bool little = header[1] == 'I' && header[2] == 'I' && header[3] == 42 && header[4] == 0;
  const bool big = header[1] == 'M' && header[2] == 'M' && header[3] == 0 && header[4] == 42;
  if (header[0] != 0 || !(little || big))
    return record;
  record.swap = big;

  // The entry count stands in front of the IFD, wherever the header says the IFD is.
  const std::uint32_t ifdOffset = reader.U32(tiff + 4, big);
  const std::uint64_t ifd = tiff + ifdOffset;
  const std::uint16_t entryCount = reader.U16(ifd, big);

  TRational x;
  TRational y;
  std::uint16_t unit = 0;
  for (std::uint32_t i = 0; i < entryCount; ++i) {
    const std::uint64_t entry = ifd + 2 + 12 * std::uint64_t{i};
    const std::uint16_t tag = reader.U16(entry, big);
    if (tag == 0)
      break;
    if (tag == kTagXResolution || tag == kTagYResolution) {
      const std::uint64_t value = tiff + reader.U32(entry + 8, big);
      const TRational rational{reader.U32(value, big), reader.U32(value + 4, big)};
      (tag == kTagXResolution ? x : y) = rational;
    } else if (tag == kTagResolutionUnit) {
      // A SHORT sits in the first two bytes of the value field, in the file's byte order.
      unit = reader.U16(entry + 8, big);
    }
  }
  const bool centimetres = unit == kUnitCentimetre;
  record.xResolution = DotsPerInch(x, centimetres);
  record.yResolution = DotsPerInch(y, centimetres);
  return record;
}

} // namespace

void TExif::ReadFromFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found)
    return;
  *this = TExif();
  ParseFilePrefix(path, [this](std::span<const std::uint8_t> bytes) { ReadFromBytes(bytes); });
}

void TExif::ReadFromBytes(std::span<const std::uint8_t> bytes) {
  *this = TExif();
  const TExifRecord record = ParseExif(bytes);
  FValid = record.valid;
  FSwap = record.swap;
  FXResolution = record.xResolution;
  FYResolution = record.yResolution;
}

} // namespace fq
