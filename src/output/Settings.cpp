#include "output/Settings.h"

#include "detection/Rounding.h"
#include "imaging/ImageErrors.h"
#include "imaging/IniDocument.h"

#include <algorithm>
#include <system_error>

namespace fq {
namespace {

constexpr std::string_view kParameters = "Parameters";
constexpr std::string_view kCalibration = "Calibration";
constexpr std::string_view kOptions = "Options";
constexpr std::string_view kFeedback = "Feedback";
constexpr std::string_view kRecentFiles = "RecentFiles";

std::string RecentFileKey(std::size_t index) { return "File" + std::to_string(index + 1); }

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

// The thresholds live as fractions but are stored as whole percents; going through
// Round keeps a value read from the file exactly as it was on the way back.
long double PercentToFraction(std::int32_t percent) { return static_cast<long double>(percent) / 100; }
std::int32_t FractionToPercent(long double fraction) { return RoundToInt(fraction * 100); }

// A line break would end the key's line early and leave the rest as a stray line of
// the file; such a value cannot be stored, so the fallback stands in for it.
std::string_view StorableLine(std::string_view value, std::string_view fallback) {
  return value.find_first_of("\r\n") == std::string_view::npos ? value : fallback;
}

} // namespace

TSettings LoadSettings(const std::filesystem::path& settingsFolder, const std::string& defaultOutputFolder) {
  const TIniDocument ini = TIniDocument::Load(settingsFolder / kSettingsFileName);
  const TSettings defaults;
  TSettings s;

  s.ScanDPI = ini.ReadInteger(kParameters, "ScanDPI", defaults.ScanDPI);
  s.DefaultScanner = ini.ReadString(kParameters, "DefaultScanner", defaults.DefaultScanner);
  // The default folder is a real path, not file text: decoding it could turn a "*1*" in
  // a folder name into another character.
  if (const auto folder = ini.Value(kParameters, "OutputFolder"))
    s.OutputFolder = WithTrailingSlash(DecodeIniText(*folder));
  else
    s.OutputFolder = WithTrailingSlash(defaultOutputFolder);
  s.ShowHintsOnStartup = ini.ReadBool(kParameters, "ShowHintsOnStartup", defaults.ShowHintsOnStartup);
  s.ShowHints = ini.ReadBool(kParameters, "ShowHints", defaults.ShowHints);
  s.calibration.autoSplit = ini.ReadBool(kParameters, "AutoSplit", defaults.calibration.autoSplit);
  s.InfoPopup = ini.ReadBool(kOptions, "InfoPopup", defaults.InfoPopup);
  s.ShowNumber = ini.ReadBool(kOptions, "ShowNumber", defaults.ShowNumber);
  s.RecommendVideos = ini.ReadBool(kOptions, "RecommendVideos", defaults.RecommendVideos);
  s.ExpertMode = ini.ReadBool(kParameters, "ExpertMode", defaults.ExpertMode);
  s.ProcessCount = ini.ReadInteger(kParameters, "ProcessCount", defaults.ProcessCount);
  s.ShrinkExpandRatio = ini.ReadInteger(kParameters, "ShrinkExpandRatio", defaults.ShrinkExpandRatio);
  s.calibration.cornerThreshold = PercentToFraction(
      ini.ReadInteger(kCalibration, "Corner", FractionToPercent(defaults.calibration.cornerThreshold)));
  s.calibration.noCornerThreshold = PercentToFraction(
      ini.ReadInteger(kCalibration, "NoCorner", FractionToPercent(defaults.calibration.noCornerThreshold)));
  s.calibration.angleThreshold = ini.ReadInteger(kCalibration, "Angle", defaults.calibration.angleThreshold);
  s.calibration.autoExpand = PercentToFraction(
      ini.ReadInteger(kCalibration, "AutoExpand", FractionToPercent(defaults.calibration.autoExpand)));
  s.JPGQuality = ini.ReadInteger(kCalibration, "JPGQuality", defaults.JPGQuality);
  s.FileFormat = ini.ReadInteger(kParameters, "FileFormat", defaults.FileFormat);
  s.SplitLock = ini.ReadBool(kOptions, "SplitLock", defaults.SplitLock);
  s.PresPanelShown = ini.ReadBool(kOptions, "PresPanelShown", defaults.PresPanelShown);
  s.calibration.ignoreEdges = ini.ReadBool(kOptions, "ClipEdges", defaults.calibration.ignoreEdges);
  s.RefineEdges = ini.ReadBool(kOptions, "RefineEdges", defaults.RefineEdges);
  s.TrimBorders = ini.ReadBool(kOptions, "TrimBorders", defaults.TrimBorders);
  s.FeedbackEndpoint = ini.ReadString(kFeedback, "FeedbackEndpoint", defaults.FeedbackEndpoint);
  // Read newest last, so that a damaged list (gaps, a path twice) comes out in order and once.
  for (std::size_t i = kMaxRecentFiles; i-- > 0;)
    if (const auto file = ini.Value(kRecentFiles, RecentFileKey(i)))
      AddRecentFile(s.RecentFiles, DecodeIniText(*file));
  return s;
}

void AddRecentFile(std::vector<std::string>& recentFiles, const std::string& file) {
  if (file.empty())
    return;
  RemoveRecentFile(recentFiles, file);
  recentFiles.insert(recentFiles.begin(), file);
  if (recentFiles.size() > kMaxRecentFiles)
    recentFiles.resize(kMaxRecentFiles);
}

bool RemoveRecentFile(std::vector<std::string>& recentFiles, const std::string& file) {
  const auto found = std::find(recentFiles.begin(), recentFiles.end(), file);
  if (found == recentFiles.end())
    return false;
  recentFiles.erase(found);
  return true;
}

void SaveSettings(const TSettings& settings, const std::filesystem::path& settingsFolder) {
  std::error_code error;
  std::filesystem::create_directories(settingsFolder, error);
  if (error)
    throw EFileError("Cannot create the settings folder " + settingsFolder.string() + ": " + error.message());
  const std::filesystem::path path = settingsFolder / kSettingsFileName;
  // Read first, so that keys, sections and comments this version does not know survive.
  TIniDocument ini = TIniDocument::Load(path);
  const TSettings defaults;
  const TCalibrationParams& c = settings.calibration;

  // Keys missing from the file are added at the end of their section in this order, so a
  // fresh file always comes out the same.
  ini.WriteInteger(kParameters, "ScanDPI", settings.ScanDPI);
  ini.WriteString(kParameters, "OutputFolder", EncodeIniText(settings.OutputFolder));
  // A name that cannot be stored is forgotten: the next scan asks for the device again.
  ini.WriteString(kParameters, "DefaultScanner", StorableLine(settings.DefaultScanner, ""));
  ini.WriteBool(kParameters, "AutoSplit", c.autoSplit);
  ini.WriteInteger(kCalibration, "AutoExpand", FractionToPercent(c.autoExpand));
  ini.WriteInteger(kCalibration, "Corner", FractionToPercent(c.cornerThreshold));
  ini.WriteInteger(kCalibration, "NoCorner", FractionToPercent(c.noCornerThreshold));
  ini.WriteInteger(kCalibration, "Angle", c.angleThreshold);
  ini.WriteInteger(kCalibration, "JPGQuality", settings.JPGQuality);
  ini.WriteBool(kOptions, "InfoPopup", settings.InfoPopup);
  ini.WriteBool(kOptions, "ShowNumber", settings.ShowNumber);
  ini.WriteBool(kOptions, "RecommendVideos", settings.RecommendVideos);
  ini.WriteInteger(kParameters, "FileFormat", settings.FileFormat);
  ini.WriteBool(kParameters, "ShowHintsOnStartup", settings.ShowHintsOnStartup);
  ini.WriteBool(kParameters, "ShowHints", settings.ShowHints);
  ini.WriteBool(kParameters, "ExpertMode", settings.ExpertMode);
  ini.WriteInteger(kParameters, "ProcessCount", settings.ProcessCount);
  ini.WriteInteger(kParameters, "ShrinkExpandRatio", settings.ShrinkExpandRatio);
  ini.WriteBool(kOptions, "SplitLock", settings.SplitLock);
  ini.WriteBool(kOptions, "PresPanelShown", settings.PresPanelShown);
  ini.WriteBool(kOptions, "ClipEdges", c.ignoreEdges);
  ini.WriteBool(kOptions, "RefineEdges", settings.RefineEdges);
  ini.WriteBool(kOptions, "TrimBorders", settings.TrimBorders);
  ini.WriteString(kFeedback, "FeedbackEndpoint",
                  StorableLine(settings.FeedbackEndpoint, defaults.FeedbackEndpoint));
  const std::size_t recent = std::min(settings.RecentFiles.size(), kMaxRecentFiles);
  for (std::size_t i = 0; i < recent; ++i)
    ini.WriteString(kRecentFiles, RecentFileKey(i), EncodeIniText(settings.RecentFiles[i]));
  for (std::size_t i = recent; i < kMaxRecentFiles; ++i)
    ini.DeleteKey(kRecentFiles, RecentFileKey(i));
  ini.Save(path);
}

} // namespace fq
