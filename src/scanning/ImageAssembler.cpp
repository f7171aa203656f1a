#include "scanning/ImageAssembler.h"

#include "scanning/WIAException.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace fq {

namespace {

// A line longer than this is not a scanner's line but a broken description of one.
constexpr SANE_Int kMaxBytesPerLine = 256 * 1024 * 1024;

inline std::uint8_t Scale16(const SANE_Byte* sample) {
  std::uint16_t value = 0;
  std::memcpy(&value, sample, sizeof value); // SANE sends 16-bit samples in the host's byte order
  return static_cast<std::uint8_t>((static_cast<unsigned>(value) * 255u + 32767u) / 65535u);
}

inline bool Bit(const SANE_Byte* line, std::size_t index) { return ((line[index >> 3] >> (7 - (index & 7))) & 1) != 0; }

// Channel of a single-colour frame inside a B,G,R pixel.
int ChannelOffset(SANE_Frame format) {
  switch (format) {
  case SANE_FRAME_RED:
    return 2;
  case SANE_FRAME_GREEN:
    return 1;
  default:
    return 0;
  }
}

bool IsSingleColour(SANE_Frame format) {
  return format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE;
}

EWIAException TooLarge() { return EWIAException("The scanned image is too large to hold in memory."); }

// Sample x of a one-channel line as 0..255; a line-art bit that is set stands for setBit.
std::uint8_t OneChannelSample(const SANE_Parameters& params, const SANE_Byte* src, std::size_t x, std::uint8_t setBit) {
  if (params.depth == 8)
    return src[x];
  if (params.depth == 16)
    return Scale16(src + 2 * x);
  return Bit(src, x) ? setBit : static_cast<std::uint8_t>(255 - setBit);
}

} // namespace

void DecodeSaneLine(const SANE_Parameters& params, const SANE_Byte* src, std::uint8_t* dst, int width) {
  const std::size_t w = static_cast<std::size_t>(width);
  switch (params.format) {
  case SANE_FRAME_GRAY:
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint8_t v = OneChannelSample(params, src, x, 0); // in grey line art a set bit is black
      dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
    }
    break;
  case SANE_FRAME_RGB:
    for (std::size_t x = 0; x < w; ++x)
      for (std::size_t c = 0; c < 3; ++c) // R, G, B in; B, G, R out
        dst[3 * x + 2 - c] = params.depth == 8 ? src[3 * x + c] : Scale16(src + 2 * (3 * x + c));
    break;
  default: {
    const std::size_t offset = static_cast<std::size_t>(ChannelOffset(params.format));
    for (std::size_t x = 0; x < w; ++x)
      dst[3 * x + offset] = OneChannelSample(params, src, x, 255); // in a colour channel a set bit is full intensity
    break;
  }
  }
}

void TImageAssembler::BeginFrame(const SANE_Parameters& params) {
  if (params.format != SANE_FRAME_GRAY && params.format != SANE_FRAME_RGB && !IsSingleColour(params.format))
    throw EWIAException("Unknown image format " + std::to_string(static_cast<int>(params.format)) +
                        " when reading from memory stream");
  if (params.depth != 1 && params.depth != 8 && params.depth != 16)
    throw EWIAException("The scanner sends " + std::to_string(params.depth) +
                        " bits per sample, which this program cannot read.");
  // Colour at one bit a sample: the standard packs the samples of a pixel into
  // neighbouring bits, SANE's own test backend packs each channel of eight pixels into
  // a byte of its own, and scanimage refuses it. Rather than guess, say so.
  if (params.format == SANE_FRAME_RGB && params.depth == 1)
    throw EWIAException("The scanner sends colour at 1 bit per sample, which this program cannot read.");
  if (params.pixels_per_line < 1 || params.lines == 0 || params.lines < -1)
    throw EWIAException("The scanner sent no image data.");
  const std::int64_t samples =
      static_cast<std::int64_t>(params.pixels_per_line) * (params.format == SANE_FRAME_RGB ? 3 : 1);
  const std::int64_t needed = (samples * params.depth + 7) / 8;
  if (params.bytes_per_line < needed || params.bytes_per_line > kMaxBytesPerLine)
    throw EWIAException("The scanner describes its lines inconsistently (" + std::to_string(params.bytes_per_line) +
                        " bytes for " + std::to_string(params.pixels_per_line) + " pixels).");

  if (FFrames == 0) {
    FSeparate = IsSingleColour(params.format);
    FWidth = params.pixels_per_line;
    const std::int64_t limitRows = kMaxRasterPixels / FWidth;
    if (params.lines > 0) {
      if (params.lines > limitRows)
        throw TooLarge();
      FRaster = TRaster(FWidth, params.lines);
    } else {
      FRaster = TRaster(FWidth, static_cast<int>(std::min<std::int64_t>(256, std::max<std::int64_t>(limitRows, 1))));
    }
    FRowLimit = params.lines > 0 ? params.lines : -1;
  } else {
    if (!FSeparate || !IsSingleColour(params.format))
      throw EWIAException("The scanner sent an image in frames this program cannot put together.");
    if (params.pixels_per_line != FWidth || (params.lines > 0 && params.lines != FRowLimit))
      throw EWIAException("The colour frames of the scanned image differ in size.");
  }
  FParams = params;
  FLine.assign(static_cast<std::size_t>(params.bytes_per_line), 0);
  FLineFill = 0;
  FRow = 0;
}

void TImageAssembler::Feed(const SANE_Byte* data, std::size_t size) {
  while (size > 0) {
    const std::size_t take = std::min(size, FLine.size() - FLineFill);
    std::memcpy(FLine.data() + FLineFill, data, take);
    FLineFill += take;
    data += take;
    size -= take;
    if (FLineFill == FLine.size()) {
      EmitLine();
      FLineFill = 0;
    }
  }
}

void TImageAssembler::EndFrame() {
  if (FFrames == 0 && FRowLimit < 0)
    FRowLimit = FRow; // later frames of a scan of unknown height stop where the first did
  FMinRows = std::min(FMinRows, FRow);
  FChannels |=
      FParams.format == SANE_FRAME_GRAY || FParams.format == SANE_FRAME_RGB ? 7u : 1u << ChannelOffset(FParams.format);
  ++FFrames;
}

TRaster TImageAssembler::Finish() {
  if (FChannels != 7u)
    throw EWIAException("The scanner did not send all three colours of the image.");
  if (FMinRows <= 0)
    throw EWIAException("The scanner sent no image data.");
  if (FMinRows == FRaster.Height())
    return std::move(FRaster);
  return CopyRows(FRaster, FMinRows, FMinRows);
}

void TImageAssembler::EmitLine() {
  if (FRowLimit >= 0 && FRow >= FRowLimit)
    return; // more lines than announced: the surplus is not part of the image
  if (FRow >= FRaster.Height())
    Grow();
  DecodeSaneLine(FParams, FLine.data(), FRaster.Row(FRow), FWidth);
  ++FRow;
}

void TImageAssembler::Grow() {
  const std::int64_t limitRows = kMaxRasterPixels / FWidth;
  if (FRaster.Height() >= limitRows)
    throw TooLarge();
  const int rows = static_cast<int>(std::min<std::int64_t>(limitRows, static_cast<std::int64_t>(FRaster.Height()) * 2));
  FRaster = CopyRows(FRaster, FRaster.Height(), rows);
}

// A raster of the given height holding the first `copy` rows of source.
TRaster TImageAssembler::CopyRows(const TRaster& source, int copy, int height) const {
  TRaster result(FWidth, height);
  const std::size_t rowBytes = static_cast<std::size_t>(FWidth) * 3;
  for (int y = 0; y < copy; ++y)
    std::memcpy(result.Row(y), source.Row(y), rowBytes);
  return result;
}

} // namespace fq
