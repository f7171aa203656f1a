/*
 * Turns a sitting record into an INI document and back, and saves or loads it as sitting.ini in
 * the settings folder. WriteSitting builds a fresh document, writing a scan's layout keys and
 * split sections only when the scan has a layout. ReadSitting walks the same section names in
 * index order, clamping counts and replacing out-of-range numbers with defaults. SaveSitting and
 * LoadSitting add file access around these two and turn any std::exception into false or nothing.
 */
#include "output/SittingFile.h"

#include "detection/SplitGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>

namespace fq {
namespace {

constexpr std::string_view kSitting = "Sitting";
// Fifty scans of a few photos each take some 200 KB; the limit leaves room for thousands.
constexpr std::size_t kMaxSittingFileBytes = std::size_t{64} << 20;

std::string ScanSection(std::size_t scan) { return "Scan" + std::to_string(scan); }
// Scan 2, split 5 gives the section "Scan2.Split5"; the writer and the reader both use these
// helpers, so the names always match.
std::string SplitSection(std::size_t scan, std::size_t split) {
  return ScanSection(scan) + ".Split" + std::to_string(split);
}

// Every digit of the number, so that a split comes back exactly where it was.
std::string ExactText(long double value) {
  std::ostringstream text;
  // The classic locale keeps "." as the decimal point and drops digit grouping whatever the user's
  // locale is, so the file reads back the same everywhere.
  text.imbue(std::locale::classic());
  // max_digits10 is enough digits for the text to parse back to the identical long double.
  text.precision(std::numeric_limits<long double>::max_digits10);
  text << value;
  return text.str();
}

long double ReadExact(const TIniDocument& ini, std::string_view section, std::string_view key) {
  const std::string text = ini.ReadString(section, key, "0");
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  long double value = 0;
  // A missing key reads as "0". Text that does not start with a number, and an infinity or NaN,
  // all give 0. Text like "12abc" gives 12, because the stream stops at the first non-number.
  if (!(in >> value) || !std::isfinite(value))
    return 0;
  return value;
}

std::size_t Count(const TIniDocument& ini, std::string_view section, std::string_view key, std::size_t most) {
  const std::int32_t count = ini.ReadInteger(section, key, 0);
  // Zero, a negative number and a missing key give 0, and a larger value is capped: a Splits of
  // 5000 with most 1000 gives 1000.
  return count <= 0 ? 0 : std::min(static_cast<std::size_t>(count), most);
}

// rotpts are not written; the reader rebuilds them from the centre, size and angle.
void WriteSplit(TIniDocument& ini, const std::string& section, const TFrame& split) {
  ini.WriteString(section, "CenterX", ExactText(split.centerpt.X));
  ini.WriteString(section, "CenterY", ExactText(split.centerpt.Y));
  ini.WriteString(section, "Width", ExactText(split.width));
  ini.WriteString(section, "Height", ExactText(split.height));
  ini.WriteString(section, "Angle", ExactText(split.rotangle));
  ini.WriteInteger(section, "Rotation", static_cast<std::int64_t>(split.rotate));
  ini.WriteBool(section, "FlipH", split.fliphorz);
  ini.WriteBool(section, "FlipV", split.flipvert);
  ini.WriteString(section, "Name", EncodeIniText(split.filename));
  ini.WriteInteger(section, "NameState", static_cast<std::int64_t>(split.nameinfo));
  ini.WriteBool(section, "Unsaved", split.changed);
  ini.WriteInteger(section, "DPI", split.ScanDPI);
  ini.WriteInteger(section, "Method", split.method);
}

TFrame ReadSplit(const TIniDocument& ini, const std::string& section) {
  TFrame split;
  split.centerpt.X = ReadExact(ini, section, "CenterX");
  split.centerpt.Y = ReadExact(ini, section, "CenterY");
  split.width = ReadExact(ini, section, "Width");
  split.height = ReadExact(ini, section, "Height");
  split.rotangle = ReadExact(ini, section, "Angle");
  const std::int32_t rotation = ini.ReadInteger(section, "Rotation", rotNone);
  // A turn outside rotNone..rot180 falls back to rotNone rather than being cast as it is.
  split.rotate = (rotation >= rotNone && rotation <= rot180) ? static_cast<TRotations>(rotation) : rotNone;
  split.fliphorz = ini.ReadBool(section, "FlipH", false);
  split.flipvert = ini.ReadBool(section, "FlipV", false);
  split.filename = DecodeIniText(ini.ReadString(section, "Name", ""));
  const std::int32_t state = ini.ReadInteger(section, "NameState", fnUnknown);
  // The same holds for the name state: a number outside fnUnknown..fnSavedSeparately becomes
  // fnUnknown.
  split.nameinfo = (state >= fnUnknown && state <= fnSavedSeparately) ? static_cast<TFileNameResult>(state) : fnUnknown;
  // A missing Unsaved key counts as unsaved.
  split.changed = ini.ReadBool(section, "Unsaved", true);
  split.ScanDPI = ini.ReadInteger(section, "DPI", 0);
  split.method = ini.ReadInteger(section, "Method", kMethodManual);
  // The corners are derived only after every geometry field has been read.
  UpdateSplitCorners(split);
  return split;
}

} // namespace

TIniDocument WriteSitting(const TSittingRecord& record) {
  TIniDocument ini;
  // Count is written before any scan section, and the reader caps it and then checks each section
  // exists.
  ini.WriteInteger(kSitting, "Count", static_cast<std::int64_t>(record.scans.size()));
  ini.WriteInteger(kSitting, "Current", record.current);
  for (std::size_t i = 0; i < record.scans.size(); ++i) {
    const TSittingScan& scan = record.scans[i];
    const std::string section = ScanSection(i);
    ini.WriteString(section, "Source", EncodeIniText(scan.source));
    ini.WriteString(section, "Name", EncodeIniText(scan.name));
    ini.WriteInteger(section, "State", static_cast<std::int64_t>(scan.state));
    ini.WriteBool(section, "Layout", scan.hasLayout);
    // A scan without a layout gets only Source, Name, State and Layout; the reader then leaves the
    // other fields at their struct defaults.
    if (!scan.hasLayout)
      continue;
    ini.WriteInteger(section, "Width", scan.width);
    ini.WriteInteger(section, "Height", scan.height);
    ini.WriteInteger(section, "DPI", scan.dpi);
    ini.WriteInteger(section, "Selected", scan.selected);
    ini.WriteBool(section, "Changed", scan.splitsChanged);
    ini.WriteBool(section, "Doubtful", scan.doubtful);
    ini.WriteInteger(section, "Splits", static_cast<std::int64_t>(scan.splits.size()));
    for (std::size_t j = 0; j < scan.splits.size(); ++j)
      WriteSplit(ini, SplitSection(i, j), scan.splits[j]);
  }
  return ini;
}

TSittingRecord ReadSitting(const TIniDocument& ini) {
  TSittingRecord record;
  const std::size_t count = Count(ini, kSitting, "Count", kMaxSittingScans);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string section = ScanSection(i);
    // Reading stops at the first missing scan section, so scans after a gap are dropped even if
    // Count covers them.
    if (!ini.HasSection(section))
      break;
    TSittingScan scan;
    scan.source = DecodeIniText(ini.ReadString(section, "Source", ""));
    scan.name = DecodeIniText(ini.ReadString(section, "Name", ""));
    const std::int32_t state = ini.ReadInteger(section, "State", 0);
    // A state outside 0..3 (Saved) reads as NotLookedAt.
    scan.state = (state >= 0 && state <= static_cast<std::int32_t>(TScanState::Saved)) ? static_cast<TScanState>(state)
                                                                                       : TScanState::NotLookedAt;
    scan.hasLayout = ini.ReadBool(section, "Layout", false);
    if (scan.hasLayout) {
      scan.width = ini.ReadInteger(section, "Width", 0);
      scan.height = ini.ReadInteger(section, "Height", 0);
      scan.dpi = ini.ReadInteger(section, "DPI", 96);
      scan.splitsChanged = ini.ReadBool(section, "Changed", false);
      scan.doubtful = ini.ReadBool(section, "Doubtful", false);
      const std::size_t splits = Count(ini, section, "Splits", kMaxSittingSplits);
      for (std::size_t j = 0; j < splits; ++j) {
        const std::string splitSection = SplitSection(i, j);
        // Splits stop at a gap in the same way.
        if (!ini.HasSection(splitSection))
          break;
        scan.splits.push_back(ReadSplit(ini, splitSection));
      }
      const std::int32_t selected = ini.ReadInteger(section, "Selected", -1);
      // Selected is checked against the splits actually read: Selected 4 with only 3 split
      // sections read gives -1.
      scan.selected = (selected >= 0 && static_cast<std::size_t>(selected) < scan.splits.size()) ? selected : -1;
    }
    record.scans.push_back(std::move(scan));
  }
  const std::int32_t current = ini.ReadInteger(kSitting, "Current", 0);
  // An empty list forces -1. Otherwise an index outside the list falls back to 0, so a non-empty
  // record always points at a scan.
  if (record.scans.empty())
    record.current = -1;
  else
    record.current = (current >= 0 && static_cast<std::size_t>(current) < record.scans.size()) ? current : 0;
  return record;
}

bool SaveSitting(const std::filesystem::path& settingsFolder, const TSittingRecord& record) {
  try {
    std::error_code error;
    // A failure to create the folder is not checked here. The Save below then fails, and the catch
    // turns that into false.
    std::filesystem::create_directories(settingsFolder, error);
    WriteSitting(record).Save(settingsFolder / kSittingFileName);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<TSittingRecord> LoadSitting(const std::filesystem::path& settingsFolder) {
  const std::filesystem::path path = settingsFolder / kSittingFileName;
  std::error_code error;
  // An error while checking existence also gives nothing, just as a missing file does.
  if (!std::filesystem::exists(path, error))
    return std::nullopt;
  try {
    // The load is capped at kMaxSittingFileBytes. An oversized or unreadable file throws and ends
    // in nothing, as any failure inside ReadSitting does.
    return ReadSitting(TIniDocument::Load(path, kMaxSittingFileBytes));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

} // namespace fq
