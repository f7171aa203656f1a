// Everything the program remembers between runs, kept in Fotoquill.ini in the settings
// folder (~/.config/Veldmark/Fotoquill/ by default). One struct read once at start and
// handed by reference to whatever reads it; written back at a few fixed moments (close,
// after Save all, after the format and calibration dialogs).
#pragma once

#include "detection/CalibrationParams.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fq {

inline constexpr std::string_view kSettingsFileName = "Fotoquill.ini";
// How many image files "Open recent" remembers.
inline constexpr std::size_t kMaxRecentFiles = 10;

struct TSettings {
  // [Parameters]
  std::int32_t ScanDPI = -1;        // resolution of the last scan; -1 before the first scan
  std::string DefaultScanner;       // device of the last scan (UTF-8); empty for none
  std::string OutputFolder;         // where splits are saved (UTF-8), ends in "/"
  bool ShowHintsOnStartup = true;   // the hints panel opens at start
  bool ShowHints = true;            // kept for other versions of the program
  bool ExpertMode = false;          // the expert entries of the split menu are shown
  std::int32_t ProcessCount = 0;    // images processed over all runs
  std::int32_t ShrinkExpandRatio = 10; // percent of "Shrink selection" / "Expand selection"
  std::int32_t FileFormat = 0;      // 0 JPEG, 1 TIFF, 2 PNG, 3 GIF; any other number: JPEG
  // [Calibration] Corner, NoCorner, Angle, AutoExpand; [Parameters] AutoSplit;
  // [Options] ClipEdges.
  TCalibrationParams calibration;
  std::int32_t JPGQuality = 80;     // [Calibration] quality of saved JPEG files
  // [Options]
  bool InfoPopup = true;            // the split info popup on hover in the preview
  bool ShowNumber = false;          // each split's number drawn on the scan
  bool RecommendVideos = true;      // kept for other versions of the program
  bool SplitLock = false;           // "Preserve splits"
  bool PresPanelShown = false;      // the notice about preserved splits was shown
  bool RefineEdges = true;          // splits are refined at full resolution after detection
  bool TrimBorders = false;         // refinement cuts the white border off prints
  // [Feedback] the address the uninstall survey sends its answers to.
  std::string FeedbackEndpoint = "https://fotoquill.example.org/feedback.php";
  // [RecentFiles] File1..File10: the image files opened last (UTF-8), the newest first;
  // at most kMaxRecentFiles.
  std::vector<std::string> RecentFiles;
};

// Puts `file` first in the list of recent files: an earlier entry of the same path goes,
// and the oldest falls off beyond kMaxRecentFiles. An empty path changes nothing.
void AddRecentFile(std::vector<std::string>& recentFiles, const std::string& file);

// Takes `file` out of the list of recent files; false when it was not in it.
bool RemoveRecentFile(std::vector<std::string>& recentFiles, const std::string& file);

// Reads Fotoquill.ini from the folder: each key missing or not an integer gives its
// default, a missing file all defaults. Values are taken as they stand (no range check),
// except that an OutputFolder is given its trailing "/"; without one the settings name
// defaultOutputFolder (the user's pictures folder, from the caller). Throws EFileError
// when the file exists but cannot be read.
[[nodiscard]] TSettings LoadSettings(const std::filesystem::path& settingsFolder,
                                     const std::string& defaultOutputFolder);

// Writes every key into Fotoquill.ini in the folder, in the program's fixed order,
// keeping every other line of the file as it was; written atomically. The recent files
// come last, in a section of their own, only when there are any (File keys beyond the
// list are removed). Throws EFileError.
void SaveSettings(const TSettings& settings, const std::filesystem::path& settingsFolder);

} // namespace fq
