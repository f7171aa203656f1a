#include "imaging/BmpReader.h"

#include "imaging/DecodedRaster.h"
#include "imaging/ImageErrors.h"
#include "imaging/ImageMetadata.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace fq {
namespace {

using TBytes = std::span<const std::uint8_t>;

constexpr std::size_t kFileHeaderSize = 14;

// The compression field's values. OS/2 2.x gives 3 and 4 other meanings (Huffman 1D and
// RLE24); the header reader turns those away before anything looks at bit fields.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitFields = 6;

// The header sizes we know: OS/2 1.x core, OS/2 2.x short and full, Windows info and its
// V2, V3, V4 and V5 extensions.
constexpr std::uint32_t kCoreHeader = 12;
constexpr std::uint32_t kOs2ShortHeader = 16;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kV2Header = 52;
constexpr std::uint32_t kV3Header = 56;
constexpr std::uint32_t kOs2Header = 64;
constexpr std::uint32_t kV4Header = 108;
constexpr std::uint32_t kV5Header = 124;

[[noreturn]] void Fail(const std::string& reason) {
  throw EDecodeError("The BMP file cannot be read: " + reason);
}

// Callers have checked that the bytes are there.
std::uint16_t Read16(TBytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Read32(TBytes bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

std::int32_t ReadSigned32(TBytes bytes, std::size_t at) { return static_cast<std::int32_t>(Read32(bytes, at)); }

struct TBmpHeader {
  std::int64_t width = 0;
  std::int64_t height = 0; // always positive; the direction is in topDown
  bool topDown = false;
  int bits = 0;
  std::uint32_t compression = kBiRgb;
  std::uint32_t colorsUsed = 0;
  std::array<std::uint32_t, 4> masks{}; // red, green, blue, alpha; meaningful for bit fields only
  std::size_t paletteOffset = 0;
  std::size_t paletteEntrySize = 4;
  std::size_t pixelOffset = 0;
};

std::string CompressionProblem(std::uint32_t compression, bool os2) {
  if (os2 && compression == 3)
    return "it is Huffman-coded, which is unsupported.";
  if (os2 && compression == 4)
    return "it is RLE24-compressed, which is unsupported.";
  if (compression == kBiJpeg)
    return "it holds a JPEG picture, which is unsupported inside BMP files.";
  if (compression == kBiPng)
    return "it holds a PNG picture, which is unsupported inside BMP files.";
  return "its compression method " + std::to_string(compression) + " is unsupported.";
}

TBmpHeader ReadHeader(TBytes bytes) {
  if (bytes.size() < kFileHeaderSize + 4)
    Fail("it is too short to hold a bitmap header.");
  if (bytes[0] != 'B' || bytes[1] != 'M')
    Fail("it does not begin with the bitmap signature \"BM\".");

  TBmpHeader header;
  const std::uint32_t headerSize = Read32(bytes, kFileHeaderSize);
  switch (headerSize) {
  case kCoreHeader:
  case kOs2ShortHeader:
  case kInfoHeader:
  case kV2Header:
  case kV3Header:
  case kOs2Header:
  case kV4Header:
  case kV5Header:
    break;
  default:
    Fail("its header of " + std::to_string(headerSize) + " bytes is of no known kind.");
  }
  const std::size_t headerEnd = kFileHeaderSize + headerSize;
  if (headerEnd > bytes.size())
    Fail("it ends inside its header.");
  const std::size_t at = kFileHeaderSize; // the start of the bitmap header

  const bool os2 = headerSize == kOs2ShortHeader || headerSize == kOs2Header;
  if (headerSize == kCoreHeader) {
    header.width = Read16(bytes, at + 4);
    header.height = Read16(bytes, at + 6);
    header.bits = Read16(bytes, at + 10);
    header.paletteEntrySize = 3;
    if (header.bits != 1 && header.bits != 4 && header.bits != 8 && header.bits != 24)
      Fail("its " + std::to_string(header.bits) + " bits per pixel are unsupported in an OS/2 bitmap.");
  } else {
    header.width = ReadSigned32(bytes, at + 4);
    const std::int32_t height = ReadSigned32(bytes, at + 8);
    header.bits = Read16(bytes, at + 14);
    // The short OS/2 header stops after the bit count; the fields it leaves out are zero.
    if (headerSize >= kInfoHeader) {
      header.compression = Read32(bytes, at + 16);
      header.colorsUsed = Read32(bytes, at + 32);
    }
    if (height == INT32_MIN)
      Fail("its height is out of range.");
    header.topDown = height < 0;
    header.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (header.width < 0)
      Fail("its width is negative.");
  }

  const bool bitFields = header.compression == kBiBitFields || header.compression == kBiAlphaBitFields;
  if (os2 && header.compression > kBiRle4)
    Fail(CompressionProblem(header.compression, true));
  switch (header.compression) {
  case kBiRgb:
    if (header.bits != 1 && header.bits != 4 && header.bits != 8 && header.bits != 16 && header.bits != 24 &&
        header.bits != 32)
      Fail("its " + std::to_string(header.bits) + " bits per pixel are unsupported.");
    break;
  case kBiRle8:
  case kBiRle4: {
    const int needed = header.compression == kBiRle8 ? 8 : 4;
    if (header.bits != needed)
      Fail("RLE" + std::to_string(needed) + " compression needs " + std::to_string(needed) +
           " bits per pixel, not " + std::to_string(header.bits) + ".");
    // The run codes walk up from the bottom row; the format has no top-down form of them.
    if (header.topDown)
      Fail("its compressed rows are stored top-down, which the format does not allow.");
    break;
  }
  case kBiBitFields:
  case kBiAlphaBitFields:
    if (header.bits != 16 && header.bits != 32)
      Fail("bit fields need 16 or 32 bits per pixel, not " + std::to_string(header.bits) + ".");
    break;
  default:
    Fail(CompressionProblem(header.compression, false));
  }

  // Masks sit in the header from V2 on; after a plain info header they follow it.
  std::size_t masksEnd = headerEnd;
  if (bitFields) {
    if (headerSize >= kV2Header) {
      for (std::size_t i = 0; i < 3; ++i)
        header.masks[i] = Read32(bytes, at + 40 + 4 * i);
      if (headerSize >= kV3Header)
        header.masks[3] = Read32(bytes, at + 52);
    } else {
      const std::size_t count = header.compression == kBiAlphaBitFields ? 4 : 3;
      masksEnd = headerEnd + 4 * count;
      if (masksEnd > bytes.size())
        Fail("it ends inside its colour masks.");
      for (std::size_t i = 0; i < count; ++i)
        header.masks[i] = Read32(bytes, headerEnd + 4 * i);
    }
  } else if (header.bits == 16) {
    header.masks = {0x7C00, 0x03E0, 0x001F, 0};
  }

  const std::uint32_t pixelOffset = Read32(bytes, 10);
  if (pixelOffset > bytes.size())
    Fail("its pixel data would begin beyond the end of the file.");
  if (pixelOffset < masksEnd)
    Fail("its pixel data would begin inside its header.");
  header.pixelOffset = pixelOffset;
  header.paletteOffset = masksEnd;
  return header;
}

// The colours of a palette picture, always 256 of them so that any index a file holds
// finds one: entries the file leaves undefined stay black. Entries are blue, green, red.
using TPalette = std::array<std::uint8_t, 256 * 3>;

TPalette ReadPalette(TBytes bytes, const TBmpHeader& header) {
  TPalette palette{};
  if (header.bits > 8)
    return palette;
  std::size_t count = std::size_t{1} << header.bits;
  if (header.colorsUsed != 0)
    count = std::min<std::size_t>(count, header.colorsUsed);
  // Some writers trim the palette to what the pixel offset leaves room for; the offset is
  // inside the file, so every entry before it can be read.
  count = std::min(count, (header.pixelOffset - header.paletteOffset) / header.paletteEntrySize);
  for (std::size_t i = 0; i < count; ++i)
    std::memcpy(&palette[3 * i], &bytes[header.paletteOffset + i * header.paletteEntrySize], 3);
  return palette;
}

// One colour channel of a bit-field pixel, scaled from the mask's width to 8 bits with
// rounding. A mask of zero gives 0.
class TBitField {
public:
  explicit TBitField(std::uint32_t mask) : FMask(mask) {
    if (mask == 0)
      return;
    FShift = std::countr_zero(mask);
    FMax = mask >> FShift;
    // Masks up to 16 bits wide (every real file) get a table; a gap in the mask is
    // nonsense but harmless, as a value never exceeds FMax.
    if (FMax <= 0xFFFF) {
      FTable.resize(static_cast<std::size_t>(FMax) + 1);
      for (std::uint32_t v = 0; v <= FMax; ++v)
        FTable[v] = Scale(v);
    }
  }

  [[nodiscard]] bool IsEmpty() const { return FMask == 0; }
  [[nodiscard]] bool IsByte(int shift) const { return FMask == (0xFFu << shift); }

  [[nodiscard]] std::uint8_t operator()(std::uint32_t pixel) const {
    if (FMask == 0)
      return 0;
    const std::uint32_t value = (pixel & FMask) >> FShift;
    return FTable.empty() ? Scale(value) : FTable[value];
  }

private:
  [[nodiscard]] std::uint8_t Scale(std::uint32_t value) const {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(value) * 255 + FMax / 2) / FMax);
  }

  std::uint32_t FMask = 0;
  int FShift = 0;
  std::uint32_t FMax = 0;
  std::vector<std::uint8_t> FTable;
};

std::uint8_t OverWhite(std::uint8_t colour, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((colour * alpha + 255 * (255 - alpha) + 127) / 255);
}

// Bits is a template argument so that the shifts and divisions become constants: a
// bilevel A4 scan has 36 million pixels.
template <int Bits>
void DecodeIndexedRow(const std::uint8_t* source, int width, const TPalette& palette, std::uint8_t* target) {
  constexpr int perByte = 8 / Bits;
  constexpr unsigned valueMask = (1u << Bits) - 1;
  for (int x = 0; x < width; ++x, target += 3) {
    const int slot = x % perByte;
    // The leftmost pixel sits in the highest bits of its byte.
    const unsigned index = (source[x / perByte] >> ((perByte - 1 - slot) * Bits)) & valueMask;
    std::memcpy(target, &palette[3 * index], 3);
  }
}

void DecodeUncompressed(TBytes bytes, const TBmpHeader& header, TRaster& raster) {
  const int width = raster.Width();
  const int height = raster.Height();
  const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(width) * header.bits + 31) / 32) * 4;
  const TPalette palette = ReadPalette(bytes, header);

  const TBitField red(header.masks[0]);
  const TBitField green(header.masks[1]);
  const TBitField blue(header.masks[2]);
  const TBitField alpha(header.masks[3]);
  const bool plain32 = header.bits == 32 && (header.compression == kBiRgb || (red.IsByte(16) && green.IsByte(8) &&
                                                                              blue.IsByte(0) && alpha.IsEmpty()));

  for (int y = 0; y < height; ++y) {
    const std::uint64_t fileRow = header.topDown ? y : height - 1 - y;
    const std::uint8_t* source = bytes.data() + header.pixelOffset + fileRow * rowBytes;
    std::uint8_t* target = raster.Row(y);
    if (header.bits == 8) {
      for (int x = 0; x < width; ++x)
        std::memcpy(target + 3 * x, &palette[3 * source[x]], 3);
    } else if (header.bits == 4) {
      DecodeIndexedRow<4>(source, width, palette, target);
    } else if (header.bits == 1) {
      DecodeIndexedRow<1>(source, width, palette, target);
    } else if (header.bits == 24) {
      // The file's byte order is the raster's: a row is one copy.
      std::memcpy(target, source, static_cast<std::size_t>(width) * 3);
    } else if (plain32) {
      for (int x = 0; x < width; ++x, source += 4, target += 3)
        std::memcpy(target, source, 3);
    } else {
      const int step = header.bits / 8;
      for (int x = 0; x < width; ++x, source += step, target += 3) {
        const std::uint32_t pixel = step == 2 ? static_cast<std::uint32_t>(source[0] | (source[1] << 8))
                                              : Read32(TBytes(source, 4), 0);
        target[0] = blue(pixel);
        target[1] = green(pixel);
        target[2] = red(pixel);
        if (!alpha.IsEmpty()) {
          const std::uint8_t a = alpha(pixel);
          for (int i = 0; i < 3; ++i)
            target[i] = OverWhite(target[i], a);
        }
      }
    }
  }
}

// Runs of RLE4 and RLE8. Coordinates count from the bottom-left corner as the format
// does; a pixel outside the picture (a run past the row's end, a delta off the side) is
// dropped rather than written.
void DecodeRle(TBytes bytes, const TBmpHeader& header, TRaster& raster) {
  const TPalette palette = ReadPalette(bytes, header);
  const bool rle4 = header.compression == kBiRle4;
  const std::int64_t width = raster.Width();
  const std::int64_t height = raster.Height();
  const TBytes stream = bytes.subspan(header.pixelOffset);
  raster.Fill(255, 255, 255);

  // x and y only grow, by at most 255 per two bytes read, so 64 bits never overflow.
  std::int64_t x = 0;
  std::int64_t y = 0;
  auto put = [&](unsigned index) {
    if (x < width)
      std::memcpy(raster.Row(static_cast<int>(height - 1 - y)) + 3 * x, &palette[3 * index], 3);
    ++x;
  };

  std::size_t pos = 0;
  const auto need = [&](std::size_t count) {
    if (stream.size() - pos < count)
      Fail("its compressed pixel data ends early.");
  };
  while (y < height) {
    need(2);
    const unsigned count = stream[pos];
    const unsigned value = stream[pos + 1];
    pos += 2;
    if (count > 0) {
      // Only the part that lands inside the row costs time; x still moves past it.
      const unsigned inside = static_cast<unsigned>(std::clamp<std::int64_t>(width - x, 0, count));
      for (unsigned i = 0; i < inside; ++i)
        put(rle4 ? ((i % 2 == 0) ? value >> 4 : value & 0x0F) : value);
      x += count - inside;
      continue;
    }
    switch (value) {
    case 0: // end of line
      x = 0;
      ++y;
      break;
    case 1: // end of bitmap
      return;
    case 2: // delta: the next pixel is this far right and up
      need(2);
      x += stream[pos];
      y += stream[pos + 1];
      pos += 2;
      break;
    default: { // absolute run of `value` pixels, padded to a 16-bit word
      const std::size_t dataBytes = rle4 ? (value + 1) / 2 : value;
      need(dataBytes);
      for (unsigned i = 0; i < value; ++i) {
        const std::uint8_t byte = stream[pos + (rle4 ? i / 2 : i)];
        put(rle4 ? ((i % 2 == 0) ? byte >> 4 : byte & 0x0F) : byte);
      }
      pos += dataBytes;
      // A missing pad byte at the very end is only a problem if more codes are needed,
      // which the next need() reports.
      pos = std::min(pos + (dataBytes & 1), stream.size());
      break;
    }
    }
  }
}

} // namespace

TRaster DecodeBmp(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
  const TBmpHeader header = ReadHeader(bytes);
  if (header.width == 0 || header.height == 0)
    Fail("it has no pixels (" + std::to_string(header.width) + " x " + std::to_string(header.height) + ").");

  const bool rle = header.compression == kBiRle8 || header.compression == kBiRle4;
  if (!rle) {
    // Check that every row is there before taking memory for the picture. The last row's
    // padding may be missing; a row's pixels may not. Division keeps huge sizes from
    // overflowing.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(header.width) * header.bits + 31) / 32) * 4;
    const std::uint64_t lastRowBytes = (static_cast<std::uint64_t>(header.width) * header.bits + 7) / 8;
    const std::uint64_t available = bytes.size() - header.pixelOffset;
    if (available < lastRowBytes ||
        static_cast<std::uint64_t>(header.height - 1) > (available - lastRowBytes) / rowBytes)
      Fail("its pixel data is truncated.");
  }

  TRaster raster = NewDecodedRaster(header.width, header.height, maxPixels);
  if (rle)
    DecodeRle(bytes, header, raster);
  else
    DecodeUncompressed(bytes, header, raster);
  return raster;
}

int BmpDPI(std::span<const std::uint8_t> bytes) {
  // The pixels-per-metre fields sit at the same place in every header from the info
  // header on, OS/2's long one included.
  constexpr std::size_t kXPerMetre = kFileHeaderSize + 24;
  constexpr std::size_t kYPerMetre = kFileHeaderSize + 28;
  if (bytes.size() < kYPerMetre + 4 || bytes[0] != 'B' || bytes[1] != 'M' ||
      Read32(bytes, kFileHeaderSize) < kInfoHeader)
    return 0;
  const std::int32_t perMetre = std::max(ReadSigned32(bytes, kXPerMetre), ReadSigned32(bytes, kYPerMetre));
  return DotsPerInchFromPerMetre(perMetre);
}

} // namespace fq
