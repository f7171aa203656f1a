/*
 * Builds scan base names from the counter settings and keeps those settings in an INI file.
 * Loading reads each key with its own default, saving reloads the file before writing so that
 * other keys survive, and AdvanceBaseCounter saves after moving the counter.
 */
#include "output/BaseFileName.h"

#include "imaging/ImageErrors.h"
#include "imaging/IniDocument.h"

#include <algorithm>
#include <limits>
#include <system_error>

namespace fq {
namespace {

constexpr std::string_view kSection = "Parameters";
constexpr std::string_view kNameBaseKey = "NameBase";
constexpr std::string_view kNextValueKey = "NextValue";
constexpr std::string_view kValueSizeKey = "ValueSize";

} // namespace

std::string PadDigits(std::string_view digits, std::int32_t n) {
  if (n <= 0)
    return {};
  const auto width = static_cast<std::size_t>(n);
  if (digits.size() >= width)
    return std::string(digits.substr(0, width));
  // "17" padded to 5 gets three zeros in front: "00017".
  return std::string(width - digits.size(), '0') + std::string(digits);
}

std::string GetBaseFileName(const TBaseNameSettings& settings) {
  // A negative valueSize passes through to PadDigits, which gives an empty counter, so the name is
  // only the trimmed base and ".jpg".
  const std::int32_t width = std::min(settings.valueSize, kMaxBaseValueSize);
  return TrimText(settings.nameBase) + PadDigits(std::to_string(settings.nextValue), width) + ".jpg";
}

TBaseNameSettings LoadBaseNameSettings(const std::filesystem::path& settingsFolder) {
  const TIniDocument ini = TIniDocument::Load(settingsFolder / kBaseNameFileName);
  const TBaseNameSettings defaults;
  TBaseNameSettings settings;
  settings.nameBase = DecodeIniText(ini.ReadString(kSection, kNameBaseKey, defaults.nameBase));
  settings.nextValue = ini.ReadInteger(kSection, kNextValueKey, defaults.nextValue);
  settings.valueSize = ini.ReadInteger(kSection, kValueSizeKey, defaults.valueSize);
  return settings;
}

void SaveBaseNameSettings(const TBaseNameSettings& settings, const std::filesystem::path& settingsFolder) {
  std::error_code error;
  // The error_code overload reports failure without throwing, so it can become an EFileError
  // naming the folder. A folder that already exists is no error.
  std::filesystem::create_directories(settingsFolder, error);
  if (error)
    throw EFileError("Cannot create the folder " + settingsFolder.string() + ": " + error.message());
  const std::filesystem::path path = settingsFolder / kBaseNameFileName;
  // Read first, so that keys this version does not know survive the write.
  TIniDocument ini = TIniDocument::Load(path);
  ini.WriteString(kSection, kNameBaseKey, EncodeIniText(settings.nameBase));
  ini.WriteInteger(kSection, kNextValueKey, settings.nextValue);
  ini.WriteInteger(kSection, kValueSizeKey, settings.valueSize);
  ini.Save(path);
}

void AdvanceBaseCounter(TBaseNameSettings& settings, bool& counterAdvanced,
                        const std::filesystem::path& settingsFolder) {
  if (counterAdvanced)
    return;
  // Wrapping to a negative number would name the next scans "FQ-2147483648"; start over.
  settings.nextValue = settings.nextValue == std::numeric_limits<std::int32_t>::max() ? 1 : settings.nextValue + 1;
  // The flag is set before the save, so after a failed save a second call neither advances nor
  // saves again.
  counterAdvanced = true;
  SaveBaseNameSettings(settings, settingsFolder);
}

} // namespace fq
