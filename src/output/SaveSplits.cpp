#include "output/SaveSplits.h"

#include "detection/Rounding.h"
#include "output/SplitNaming.h"
#include "imaging/AtomicFile.h"
#include "imaging/ExtractSplit.h"
#include "imaging/ImageErrors.h"
#include "imaging/JpegResolution.h"
#include "imaging/TextTrim.h"

#include <optional>

namespace fq {

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return std::string(name);
  std::string result(name.substr(0, dot + 1));
  result += extension;
  return result;
}

void ApplyOutputFormat(TSplitList& splits, TSaveFileFormat format, const TNamingContext& context) {
  for (std::size_t i = 0; i < splits.size(); ++i) {
    splits[i].filename = ChangeExtension(splits[i].filename, SaveFileFormatExtension(format));
    CheckSplitName(splits, static_cast<std::ptrdiff_t>(i), context);
  }
}

std::filesystem::path SplitTargetPath(const std::filesystem::path& outputFolder, std::string_view fileName) {
  // path's "/" adds a separator only when the folder lacks one, and none to an empty folder.
  return outputFolder / std::filesystem::path(std::string(fileName));
}

std::vector<std::uint8_t> EncodeSplit(const TRaster& scan, const TFrame& split, const TSaveSettings& settings) {
  TSplitCorners corners{};
  for (std::size_t k = 0; k < 4; ++k)
    corners[k] = {RoundToInt(split.rotpts[k].X), RoundToInt(split.rotpts[k].Y)};
  const std::optional<TFQBitmap> picture =
      ExtractSplit(scan, corners, RoundToInt(split.width), RoundToInt(split.height), split.fliphorz, split.flipvert,
                   split.rotate, aaResample, false);
  if (!picture || picture->raster.Width() == 0 || picture->raster.Height() == 0)
    throw EEncodeError("The photo has no area to save.");
  std::vector<std::uint8_t> bytes = EncodeImage(picture->raster, settings.fileFormat, settings.jpegQuality);
  // Stamped in memory, so that the file reaches the disc complete in one write; a
  // resolution of 0 (a split that never had one) keeps the encoder's neutral 1 x 1.
  if (settings.fileFormat == sffJPEG && split.ScanDPI > 0)
    StampJfifDensity(bytes, split.ScanDPI, split.ScanDPI);
  return bytes;
}

std::filesystem::path ScanFileName(const std::filesystem::path& outputFolder, std::string_view baseNameText) {
  return SplitTargetPath(outputFolder, TrimText(baseNameText) + ".jpg");
}

bool SaveScan(const TRaster& scan, std::int32_t imageDpi, const std::filesystem::path& target, std::int32_t quality) {
  if (scan.Width() == 0 || scan.Height() == 0)
    return false;
  std::vector<std::uint8_t> bytes = EncodeImage(scan, sffJPEG, quality);
  if (imageDpi > 0)
    StampJfifDensity(bytes, imageDpi, imageDpi);
  WriteFileAtomically(target, bytes);
  return true;
}

} // namespace fq
