// What writing splits into files rests on: the output settings, the base-name counter
// that a save moves on, where a split is written and the bytes of its file, the
// file-name extension of the output format; and the whole scan as one JPEG.
//
// Saving itself is a plan (SavePlan.h), decided on by the caller, then a write
// (WriteSplits.h). The caller (the window, the batch command) owns the split list, the
// settings and the base-name state and passes them in; nothing here reads a global or
// asks a question.
#pragma once

#include "detection/Frame.h"
#include "output/NamingContext.h"
#include "output/BaseFileName.h"
#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"
#include "imaging/ImageFile.h"
#include "imaging/Raster.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

// The output settings Save all writes with.
struct TSaveSettings {
  TSaveFileFormat fileFormat = sffJPEG;
  std::int32_t jpegQuality = 80;     // 20 to 100 as the format dialog offers; JPEG only
  std::filesystem::path outputFolder; // empty: the current folder
  std::vector<std::uint8_t> iccProfile; // the scan's colour profile, written unchanged; empty: none
};

// The base-name counter that a successful save moves on (once per image), with the
// folder its settings file lives in.
struct TBaseNameState {
  TBaseNameSettings settings;
  bool counterAdvanced = false; // the current image's flag; the new-image flow clears it
  std::filesystem::path settingsFolder;
};

// The name with the text after its last "." replaced by extension (given without the
// dot): "x_1.jpg", "png" -> "x_1.png". A name without a dot comes back unchanged.
[[nodiscard]] std::string ChangeExtension(std::string_view name, std::string_view extension);

// Confirming the format dialog: every split's file name takes the extension of the
// format and is checked again against context.outputFolder.
void ApplyOutputFormat(TSplitList& splits, TSaveFileFormat format, const TNamingContext& context);

// Where a split is written: outputFolder joined with fileName by one "/" (none added
// when the folder already ends in one; the bare name when the folder is empty).
[[nodiscard]] std::filesystem::path SplitTargetPath(const std::filesystem::path& outputFolder,
                                                    std::string_view fileName);

// The bytes of one split's file: the split cut out of the scan at full quality
// (aaResample, turned and mirrored as it says) and encoded in the format with the
// split's ScanDPI as its resolution on both axes (when above 0; a JPEG's JFIF density,
// a PNG's pHYs, a TIFF's resolution in inches; GIF has none) and settings.iccProfile
// (EncodeImage).
// Throws EEncodeError when the split has no area or cannot be encoded. Thread-safe.
[[nodiscard]] std::vector<std::uint8_t> EncodeSplit(const TRaster& scan, const TFrame& split,
                                                    const TSaveSettings& settings);

// The path Save scan suggests: the output folder, "/", the base-name box's text without
// surrounding blanks, ".jpg".
[[nodiscard]] std::filesystem::path ScanFileName(const std::filesystem::path& outputFolder, std::string_view baseNameText);

// A file was to go under a name that a file it may not replace bears now; that file is
// as it was, and nothing was written.
class ETargetTaken : public EFileError {
public:
  using EFileError::EFileError;
};

// The whole scan as one JPEG file of the given quality with imageDpi as its JFIF
// density and the scan's colour profile, written beside the target and put in place
// when complete, replacing only the file replacing names (IdentifyFile of the target
// when the user agreed) while it is the file there. An empty scan writes nothing and
// returns false. Throws ETargetTaken when any other file bears the name, EEncodeError or
// EFileError; an existing target is then as it was.
bool SaveScan(const TRaster& scan, std::int32_t imageDpi, const std::filesystem::path& target, std::int32_t quality,
              std::span<const std::uint8_t> iccProfile = {},
              const std::optional<TFileIdentity>& replacing = std::nullopt);

} // namespace fq
