/*
 * Prepares and writes output files. ApplyOutputFormat renames every split to the format's
 * extension and checks each name again. SplitTargetPath gives the one path used for both the
 * plan's disk lookups and the writes. EncodeSplit cuts a split out of the scan and encodes it in
 * memory. SaveScan encodes the whole scan as a JPEG and commits it through a staged file, which
 * may replace only the identified file.
 */
#include "output/SaveSplits.h"

#include "detection/Rounding.h"
#include "output/SplitNaming.h"
#include "imaging/AtomicFile.h"
#include "imaging/ExtractSplit.h"
#include "imaging/ImageErrors.h"
#include "imaging/TextTrim.h"

#include <optional>

namespace fq {

std::string ChangeExtension(std::string_view name, std::string_view extension) {
  // rfind finds the last dot, so "a.b.jpg" with "png" gives "a.b.png", and ".jpg" gives ".png".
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
    // The name is checked right after it is renamed, so CheckSplitName sees earlier splits with
    // their new extension and later splits still with their old one.
    CheckSplitName(splits, static_cast<std::ptrdiff_t>(i), context);
  }
}

std::filesystem::path SplitTargetPath(const std::filesystem::path& outputFolder, std::string_view fileName) {
  // path's "/" adds a separator only when the folder lacks one, and none to an empty folder.
  return outputFolder / std::filesystem::path(std::string(fileName));
}

std::vector<std::uint8_t> EncodeSplit(const TRaster& scan, const TFrame& split, const TSaveSettings& settings) {
  TSplitCorners corners{};
  // The turned corners are rounded to whole pixels, and width and height are rounded the same way
  // below.
  for (std::size_t k = 0; k < 4; ++k)
    corners[k] = {RoundToInt(split.rotpts[k].X), RoundToInt(split.rotpts[k].Y)};
  const std::optional<TFQBitmap> picture =
      ExtractSplit(scan, corners, RoundToInt(split.width), RoundToInt(split.height), split.fliphorz, split.flipvert,
                   split.rotate, aaResample, false);
  // A failed cut (no value) and a zero-sized result both end in the same error, so nothing empty
  // is ever encoded.
  if (!picture || picture->raster.Width() == 0 || picture->raster.Height() == 0)
    throw EEncodeError("The photo has no area to save.");
  // A split that never had a resolution (ScanDPI 0) is written without one.
  TImageMetadata metadata;
  metadata.dpi = split.ScanDPI;
  metadata.iccProfile = settings.iccProfile;
  return EncodeImage(picture->raster, settings.fileFormat, settings.jpegQuality, metadata);
}

std::filesystem::path ScanFileName(const std::filesystem::path& outputFolder, std::string_view baseNameText) {
  return SplitTargetPath(outputFolder, TrimText(baseNameText) + ".jpg");
}

bool SaveScan(const TRaster& scan, std::int32_t imageDpi, const std::filesystem::path& target, std::int32_t quality,
              std::span<const std::uint8_t> iccProfile, const std::optional<TFileIdentity>& replacing) {
  // An empty scan returns false before anything is encoded or staged, so the target is never
  // touched.
  if (scan.Width() == 0 || scan.Height() == 0)
    return false;
  TImageMetadata metadata;
  metadata.dpi = imageDpi;
  metadata.iccProfile.assign(iccProfile.begin(), iccProfile.end());
  TStagedFile staged(target, EncodeImage(scan, sffJPEG, quality, metadata));
  // With an identity, the commit may replace only that file; without one, it may only create the
  // name. If either commit fails, nothing is committed and the error is raised.
  if (!(replacing ? staged.CommitReplacing(*replacing) : staged.CommitNew()))
    throw ETargetTaken("Cannot write " + target.string() + ": another file has taken its name");
  return true;
}

} // namespace fq
