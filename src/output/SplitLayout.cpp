/*
 * Saves and restores a list of splits as an INI document of integers, with each fractional value
 * stored as hundredths. WriteSplitLayout converts every split before it writes the header and the
 * FrameN sections. ReadSplitLayout reads them back, limited by the sections present and by
 * kMaxLayoutSplits, and rebuilds what the file does not keep. SaveSplitLayout and LoadSplitLayout
 * apply these to the file in the settings folder and turn exceptions into false or an empty
 * result.
 */
#include "output/SplitLayout.h"

#include "detection/SplitGeometry.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

namespace fq {
namespace {

constexpr std::string_view kHeader = "Header";
constexpr std::string_view kFrameCount = "FrameCount";
constexpr std::string_view kWidth = "Width";
constexpr std::string_view kHeight = "Height";
constexpr std::string_view kCenterX = "CenterPtX";
constexpr std::string_view kCenterY = "CenterPtY";
constexpr std::string_view kRotation = "Rotation";
constexpr std::string_view kRotAngle = "RotAngle";

std::string FrameSection(std::size_t i) { return "Frame" + std::to_string(i); }

// Round(value * 100), ties to even, when it fits the file's 32-bit integers.
std::optional<std::int32_t> Hundredths(long double value) {
  // Under the default rounding mode, ties go to even: 0.125 scales to 12.5 and is stored as 12,
  // while 0.375 scales to 37.5 and is stored as 38.
  const long double scaled = std::nearbyint(value * 100.0L);
  // The check is written as a negated range test so that NaN, for which every comparison is false,
  // is refused along with infinities and out-of-range values.
  if (!(scaled >= std::numeric_limits<std::int32_t>::min() && scaled <= std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  return static_cast<std::int32_t>(scaled);
}

long double FromHundredths(const TIniDocument& ini, std::string_view section, std::string_view key) {
  // A stored 1234 reads back as 12.34. A missing key reads as 0.0.
  return static_cast<long double>(ini.ReadInteger(section, key, 0)) / 100.0L;
}

} // namespace

bool WriteSplitLayout(TIniDocument& ini, const TSplitList& splits, std::int32_t width, std::int32_t height) {
  // The reader takes FrameCount as a 32-bit integer, so a larger count could not be read back.
  if (splits.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  struct TStored {
    std::int32_t x, y, w, h, angle;
  };
  // Everything is converted before anything is written, so that a value the file cannot
  // hold leaves the document as it was rather than half updated.
  std::vector<TStored> stored;
  stored.reserve(splits.size());
  for (const TFrame& split : splits) {
    const auto x = Hundredths(split.centerpt.X);
    const auto y = Hundredths(split.centerpt.Y);
    const auto w = Hundredths(split.width);
    const auto h = Hundredths(split.height);
    const auto angle = Hundredths(split.rotangle);
    if (!x || !y || !w || !h || !angle)
      return false;
    stored.push_back({*x, *y, *w, *h, *angle});
  }
  // The size was checked above to fit 32 bits, so this 64-bit value reads back unchanged.
  ini.WriteInteger(kHeader, kFrameCount, static_cast<std::int64_t>(splits.size()));
  ini.WriteInteger(kHeader, kWidth, width);
  ini.WriteInteger(kHeader, kHeight, height);
  for (std::size_t i = 0; i < splits.size(); ++i) {
    const std::string section = FrameSection(i);
    ini.WriteInteger(section, kCenterX, stored[i].x);
    ini.WriteInteger(section, kCenterY, stored[i].y);
    ini.WriteInteger(section, kWidth, stored[i].w);
    ini.WriteInteger(section, kHeight, stored[i].h);
    // The quarter turn is stored as is, not scaled by 100.
    ini.WriteInteger(section, kRotation, static_cast<std::int64_t>(splits[i].rotate));
    ini.WriteInteger(section, kRotAngle, stored[i].angle);
  }
  return true;
}

TSplitLayout ReadSplitLayout(const TIniDocument& ini) {
  TSplitLayout layout;
  layout.width = ini.ReadInteger(kHeader, kWidth, 0);
  layout.height = ini.ReadInteger(kHeader, kHeight, 0);
  // A zero or negative count makes the loop condition below false at once, which gives an empty
  // list.
  const std::int32_t count = ini.ReadInteger(kHeader, kFrameCount, 0);
  // The count is only a claim of the file: believing it would let one line ask for a
  // billion splits. The sections that are there bound it.
  for (std::size_t i = 0; count > 0 && i < static_cast<std::size_t>(count) && i < kMaxLayoutSplits; ++i) {
    const std::string section = FrameSection(i);
    if (!ini.HasSection(section))
      break;
    TFrame split;
    split.centerpt.X = FromHundredths(ini, section, kCenterX);
    split.centerpt.Y = FromHundredths(ini, section, kCenterY);
    split.width = FromHundredths(ini, section, kWidth);
    split.height = FromHundredths(ini, section, kHeight);
    split.rotangle = FromHundredths(ini, section, kRotAngle);
    const std::int32_t rotation = ini.ReadInteger(section, kRotation, 0);
    // Any number outside the enumeration's range falls back to rotNone, so no invalid enum value
    // is created.
    split.rotate = (rotation >= rotNone && rotation <= rot180) ? static_cast<TRotations>(rotation) : rotNone;
    // The file keeps no corners, so they are derived here from the centre, size and angle just
    // read.
    UpdateSplitCorners(split);
    layout.splits.push_back(std::move(split));
  }
  return layout;
}

bool SplitLayoutExists(const std::filesystem::path& settingsFolder) {
  std::error_code error;
  // The error_code overload makes a folder that cannot be queried count as no file instead of
  // throwing.
  return std::filesystem::exists(settingsFolder / kSplitLayoutFileName, error);
}

bool SaveSplitLayout(const std::filesystem::path& settingsFolder, const TSplitList& splits, std::int32_t width,
                     std::int32_t height) {
  try {
    std::error_code error;
    // A failure here is ignored: if the folder is still missing, Save throws and the outer catch
    // returns false.
    std::filesystem::create_directories(settingsFolder, error);
    const std::filesystem::path path = settingsFolder / kSplitLayoutFileName;
    TIniDocument ini;
    try {
      // Loading the existing document first keeps its other sections and keys, which
      // WriteSplitLayout leaves in place.
      ini = TIniDocument::Load(path);
    } catch (const std::exception&) {
      // An unreadable old layout is no reason to keep failing; the new one replaces it.
    }
    if (!WriteSplitLayout(ini, splits, width, height))
      return false;
    ini.Save(path);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<TSplitLayout> LoadSplitLayout(const std::filesystem::path& settingsFolder) {
  const std::filesystem::path path = settingsFolder / kSplitLayoutFileName;
  std::error_code error;
  // Checking first means a missing file gives nullopt without relying on an exception from Load.
  if (!std::filesystem::exists(path, error))
    return std::nullopt;
  try {
    return ReadSplitLayout(TIniDocument::Load(path));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

} // namespace fq
