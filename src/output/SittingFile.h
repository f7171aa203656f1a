// The sitting file "sitting.ini": the list of scans the user is working through (the
// files opened together, the images scanned since), each with its state and, once it is
// known, its splits, and which scan is shown. It lives in the settings folder beside
// Fotoquill.ini, is written whole and atomically after every change that matters, and
// lets a restart come back to where the user was.
//
// An INI file. Section "Sitting": "Count", "Current" (index, -1 for none). Section
// "ScanN" (N from 0): "Source" (the file the pixels are read from), "Name" (what the
// photos are named after), "State" (TScanState as a number), "Layout" (1 when the splits
// below are known), "Width", "Height", "DPI", "Selected", "Changed" (splits edited by
// hand), "Splits". Section "ScanN.SplitM": the split's centre, size and angle as
// decimal text with every digit of the number ("CenterX", "CenterY", "Width", "Height",
// "Angle"), "Rotation" 0..3, "FlipH", "FlipV", "Name", "NameState", "Unsaved", "DPI",
// "Method". Texts are written with EncodeIniText.
#pragma once

#include "detection/Frame.h"
#include "imaging/IniDocument.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

inline constexpr std::string_view kSittingFileName = "sitting.ini";
// The most scans and splits per scan a sitting file loads, whatever it claims.
inline constexpr std::size_t kMaxSittingScans = 100000;
inline constexpr std::size_t kMaxSittingSplits = 1000;

// How far the user got with a scan, as the list of scans shows it.
enum class TScanState : std::int32_t {
  NotLookedAt = 0, // not shown yet (its splits may be detected already)
  Detected = 1,    // shown, its splits as detection left them
  Edited = 2,      // shown, and its splits edited by hand since they were last saved
  Saved = 3,       // every split written, nothing changed since
};

struct TSittingScan {
  std::string source;      // the image file its pixels are read from (UTF-8)
  std::string name;        // what its photos are named after: the file's path, or a scanned image's base name + ".jpg"
  TScanState state = TScanState::NotLookedAt;
  // The splits below are known (the scan was detected or looked at); otherwise the scan
  // is detected when it is first shown, and the fields below are unset.
  bool hasLayout = false;
  std::int32_t width = 0;  // the scan size the splits refer to
  std::int32_t height = 0;
  std::int32_t dpi = 96;   // the scan's resolution
  std::int32_t selected = -1;
  bool splitsChanged = false; // splits edited by hand since the scan arrived
  bool doubtful = false;      // a split lies where detection left it and detection doubts it
  TSplitList splits{};
};

struct TSittingRecord {
  std::vector<TSittingScan> scans;
  std::int32_t current = -1; // the scan shown; -1 for none
};

// The record as a fresh document.
[[nodiscard]] TIniDocument WriteSitting(const TSittingRecord& record);

// The record in a document. Scans stop at the first missing section (and at
// kMaxSittingScans), splits likewise; a key missing or not a number reads as its default,
// a state or turn outside its range as the first one, and a current index outside the
// list as 0 (or -1 for an empty list). Each split gets its rotpts.
[[nodiscard]] TSittingRecord ReadSitting(const TIniDocument& ini);

// Writes the record into "sitting.ini" in the settings folder, atomically, creating the
// folder when missing. False, leaving the old file as it was, when it cannot be written.
bool SaveSitting(const std::filesystem::path& settingsFolder, const TSittingRecord& record);

// The record of "sitting.ini" in the settings folder; nothing when there is none or it
// cannot be read.
[[nodiscard]] std::optional<TSittingRecord> LoadSitting(const std::filesystem::path& settingsFolder);

} // namespace fq
