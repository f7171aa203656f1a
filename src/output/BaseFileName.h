// Base file names of scanned images: a fixed text and a running counter ("FQ" and 17
// with five digits give "FQ00017"). The splits of an image are named after it. The
// settings live in their own INI file in the settings folder.
#pragma once

#include "imaging/TextTrim.h" // TrimText, which GetBaseFileName applies to the name base

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace fq {

// Name of the base-name settings file in the settings folder.
inline constexpr std::string_view kBaseNameFileName = "Fotoquill_BaseName.ini";

// The widest counter GetBaseFileName pads to. A file name cannot hold much more, and a
// damaged settings file must not make one name take gigabytes.
inline constexpr std::int32_t kMaxBaseValueSize = 64;

struct TBaseNameSettings {
  std::string nameBase = "FQ"; // text at the start of every base name (UTF-8)
  std::int32_t nextValue = 1;  // counter of the next scanned image
  std::int32_t valueSize = 5;  // digits of the counter

  friend bool operator==(const TBaseNameSettings&, const TBaseNameSettings&) = default;
};

// The digits padded with "0" in front to n characters; when longer than n, only the
// first n are kept ("123456" to 5 gives "12345"). n <= 0 gives "".
[[nodiscard]] std::string PadDigits(std::string_view digits, std::int32_t n);

// TrimText(nameBase) + the counter padded to valueSize digits + ".jpg". A valueSize
// above kMaxBaseValueSize counts as kMaxBaseValueSize.
[[nodiscard]] std::string GetBaseFileName(const TBaseNameSettings& settings);

// The settings from Fotoquill_BaseName.ini in the folder (section "Parameters", keys
// "NameBase" decoded with DecodeIniText, "NextValue", "ValueSize"); the default of each
// setting whose key is missing or not an integer, all defaults when the file is missing.
// Throws EFileError when the file exists but cannot be read.
[[nodiscard]] TBaseNameSettings LoadBaseNameSettings(const std::filesystem::path& settingsFolder);

// Writes the three keys into Fotoquill_BaseName.ini in the folder, creating the folder
// and the file when missing and keeping everything else in the file. The write is
// atomic. Throws EFileError; the file is then as it was.
void SaveBaseNameSettings(const TBaseNameSettings& settings, const std::filesystem::path& settingsFolder);

// Moves the counter on once per image: when counterAdvanced (the image's flag, cleared
// for every new image) is clear, nextValue grows by one (from the largest 32-bit value
// back to 1), the flag is set and the settings are saved. Throws what
// SaveBaseNameSettings throws; the new value and the flag stay in memory then.
void AdvanceBaseCounter(TBaseNameSettings& settings, bool& counterAdvanced,
                        const std::filesystem::path& settingsFolder);

} // namespace fq
