// The layout file "previous.bkf": the splits of the last image, kept in the settings
// folder so that "Preserve splits" survives a restart.
//
// An INI file of integers. Section "Header": "FrameCount", "Width", "Height" (the size
// in pixels of the scan the splits belong to). Sections "Frame0", "Frame1", ...: the
// keys "CenterPtX", "CenterPtY", "Width", "Height" and "RotAngle", each Round(value *
// 100) with ties to even (raster pixels and degrees to two decimals), and "Rotation",
// the quarter turn 0..3. Mirror flags, names, name states, resolution, method and the
// detected corners are not kept.
#pragma once

#include "detection/Frame.h"
#include "imaging/IniDocument.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace fq {

inline constexpr std::string_view kSplitLayoutFileName = "previous.bkf";

// The most splits a layout loads, whatever its "FrameCount" says. Far more photos than
// fit on any scanner bed.
inline constexpr std::size_t kMaxLayoutSplits = 1000;

struct TSplitLayout {
  TSplitList splits;
  std::int32_t width = 0;  // size in pixels of the scan the splits belong to
  std::int32_t height = 0;
};

// Writes the header and one section per split into the document. Sections of further
// splits from earlier saves stay (loading ignores them), as does everything else in it.
// Returns false, leaving the document unchanged, when a value does not fit a 32-bit
// integer after the scaling by 100 (or is not a number).
bool WriteSplitLayout(TIniDocument& ini, const TSplitList& splits, std::int32_t width, std::int32_t height);

// The layout in a document: "FrameCount" splits, but no more than kMaxLayoutSplits and
// only as far as their sections exist, in order from Frame0 (a missing section ends the
// list). A missing or non-integer key reads as 0, a "Rotation" outside 0..3 as no turn.
// Each split gets its rotpts; everything not stored is zero or empty.
[[nodiscard]] TSplitLayout ReadSplitLayout(const TIniDocument& ini);

// Whether the settings folder holds a layout file.
[[nodiscard]] bool SplitLayoutExists(const std::filesystem::path& settingsFolder);

// Writes the layout into "previous.bkf" in the settings folder, atomically, creating
// the folder when missing. The file is a convenience: failures are not thrown but
// reported by the result, and leave the old file as it was.
bool SaveSplitLayout(const std::filesystem::path& settingsFolder, const TSplitList& splits, std::int32_t width,
                     std::int32_t height);

// The layout from "previous.bkf" in the settings folder; nothing when the file does not
// exist or cannot be read.
[[nodiscard]] std::optional<TSplitLayout> LoadSplitLayout(const std::filesystem::path& settingsFolder);

} // namespace fq
