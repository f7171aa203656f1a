/*
 * Sets the scan options other than resolution and area on an open SANE handle. Each setter looks
 * its option up first and returns without writing when the option is absent, not writeable or of
 * an unfitting kind, so a device lacking one scans with its own setting.
 */
#include "scanning/ImageOptions.h"

#include "scanning/NameText.h"
#include "scanning/SaneDevice.h"

#include <sane/saneopts.h>

#include <vector>

namespace fq {

void ChooseFlatbed(SANE_Handle handle) {
  // Photos lie on the glass: a device that also has a document feeder scans from the
  // flatbed.
  try {
    if (const auto source = FindOption(handle, SANE_NAME_SCAN_SOURCE);
        source && IsWriteable(*source) && source->desc->type == SANE_TYPE_STRING &&
        source->desc->constraint_type == SANE_CONSTRAINT_STRING_LIST && source->desc->constraint.string_list) {
      for (const SANE_String_Const* entry = source->desc->constraint.string_list; *entry; ++entry)
        if (LowerBytes(*entry).find("flatbed") != std::string::npos) {
          // Reading first avoids rewriting a value the device already holds; the loop stops at the
          // first entry containing "flatbed", so an earlier matching entry wins over a later one.
          if (GetString(handle, *source) != *entry)
            SetString(handle, *source, *entry);
          break;
        }
    }
  } catch (const ESaneError&) {
  }
}

std::optional<std::string> PickMode(const TSaneOption& option, bool colour) {
  // Backends that spell the modes their own way ("Colour", "24bit Color", "True Gray")
  // are matched by a word, never by one of the binarising modes.
  const SANE_Option_Descriptor& desc = *option.desc;
  if (desc.type != SANE_TYPE_STRING || desc.constraint_type != SANE_CONSTRAINT_STRING_LIST ||
      !desc.constraint.string_list)
    return std::nullopt;
  // The whole list is searched for SANE's exact name before any word match, so a list of "24bit
  // Color", "Color" yields "Color" although it comes second.
  const std::string exact = colour ? SANE_VALUE_SCAN_MODE_COLOR : SANE_VALUE_SCAN_MODE_GRAY;
  for (const SANE_String_Const* entry = desc.constraint.string_list; *entry; ++entry)
    if (exact == *entry)
      return exact;
  const std::vector<std::string_view> words =
      colour ? std::vector<std::string_view>{"color", "colour", "rgb"} : std::vector<std::string_view>{"gray", "grey"};
  for (const SANE_String_Const* entry = desc.constraint.string_list; *entry; ++entry) {
    const std::string lower = LowerBytes(*entry);
    // Binarising modes are skipped before the word test, so for grey a list of "Gray Halftone",
    // "True Gray" yields "True Gray".
    if (lower.find("lineart") != std::string::npos || lower.find("halftone") != std::string::npos ||
        lower.find("binary") != std::string::npos || lower.find("dither") != std::string::npos)
      continue;
    for (const std::string_view word : words)
      if (lower.find(word) != std::string::npos)
        return std::string(*entry);
  }
  return std::nullopt;
}

void WriteMode(SANE_Handle handle, bool colour) {
  const auto mode = FindWriteable(handle, SANE_NAME_SCAN_MODE);
  if (!mode)
    return;
  const auto wanted = PickMode(*mode, colour);
  if (!wanted)
    return;
  try {
    SetString(handle, *mode, *wanted);
  } catch (const ESaneError& error) {
    // The device's refusal is rethrown with the option name and the value tried, for the caller to
    // report.
    throw PropertySetError(SANE_NAME_SCAN_MODE, *wanted, error.what());
  }
}

void WriteEightBits(SANE_Handle handle) {
  if (const auto depth = FindWriteable(handle, SANE_NAME_BIT_DEPTH); depth && IsNumeric(*depth) &&
                                                                     OffersNumber(*depth, 8))
    WriteNumber(handle, *depth, 8);
}

double LevelValue(const TSaneOption& option, std::int32_t level) {
  // Devices have ranges of their own (-100..100, 0..255, -127..127).
  const auto bounds = NumericBounds(option);
  if (!bounds)
    return level;
  // Example: on bounds 0..255, level -100 maps to 0, level 0 to 127.5 and level 100 to 255; the
  // option's nearest offered value is then taken.
  return NearestOffered(option, bounds->low + (level + 100) / 200.0 * (bounds->high - bounds->low));
}

void WriteLevel(SANE_Handle handle, std::string_view name, std::int32_t level) {
  const auto option = FindWriteable(handle, name);
  if (!option || !IsNumeric(*option))
    return;
  WriteNumber(handle, *option, LevelValue(*option, level));
}

} // namespace fq
