/*
 * Derives a device's optical resolution and bed size from its resolution and tl/br options, and
 * writes resolution and scan area back. Each call looks options up afresh through FindOption.
 * FindAxis turns one pair of area options into an origin, an end and units per inch, which
 * Thousandths, HasUsableBed and WriteScanArea share. Failed reads are rethrown as
 * PropertyGetError, while WriteResolution turns every ESaneError into false.
 */
#include "scanning/ScanBed.h"

#include "scanning/SaneDevice.h"
#include "scanning/SaneOption.h"

#include <sane/saneopts.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace fq {

namespace {

constexpr double kMmPerInch = 25.4;

std::optional<TSaneOption> ResolutionOption(SANE_Handle handle) {
  // The resolution option is preferred; x-resolution is tried only when the device has none.
  if (auto option = FindOption(handle, SANE_NAME_SCAN_RESOLUTION))
    return option;
  return FindOption(handle, SANE_NAME_SCAN_X_RESOLUTION);
}

double OpticalDPI(SANE_Handle handle) {
  const auto option = ResolutionOption(handle);
  if (!option)
    return 0;
  const auto bounds = NumericBounds(*option);
  // The highest value of the range or list counts as optical. 0 stands for unknown, and FindAxis
  // then refuses a pixel axis.
  return bounds ? bounds->high : 0;
}

// One axis of the bed in the unit of its options.
struct TBedAxis {
  double origin = 0;
  double end = 0;
  // Option units in one inch: 25.4 for millimetres, or the optical resolution for pixels.
  double unitsPerInch = 0;
  bool hasStart = false; // the device has the top-left option of this axis
};

std::optional<TBedAxis> FindAxis(SANE_Handle handle, std::string_view startName, std::string_view endName,
                                 double opticalDPI) {
  const auto endOption = FindOption(handle, endName);
  // The end option decides whether the axis exists and what its unit is; an inactive or unbounded
  // one gives no axis.
  if (!endOption || !IsActive(*endOption))
    return std::nullopt;
  const auto endBounds = NumericBounds(*endOption);
  if (!endBounds)
    return std::nullopt;
  TBedAxis axis;
  switch (endOption->desc->unit) {
  case SANE_UNIT_MM:
    axis.unitsPerInch = kMmPerInch;
    break;
  case SANE_UNIT_PIXEL:
    // Pixels of a scan area count at the device's own (optical) resolution.
    if (opticalDPI <= 0)
      return std::nullopt;
    axis.unitsPerInch = opticalDPI;
    break;
  default:
    return std::nullopt;
  }
  // Without a usable start option, the axis starts at the end option's lowest value.
  axis.origin = endBounds->low;
  axis.end = endBounds->high;
  if (const auto startOption = FindOption(handle, startName); startOption && IsActive(*startOption)) {
    if (const auto startBounds = NumericBounds(*startOption)) {
      axis.origin = startBounds->low;
      axis.hasStart = true;
    }
  }
  // This is written as a negation, so an end equal to the origin, or a NaN, also gives no axis.
  if (!(axis.end > axis.origin))
    return std::nullopt;
  return axis;
}

std::int32_t Thousandths(SANE_Handle handle, std::string_view startName, std::string_view endName) {
  try {
    const auto axis = FindAxis(handle, startName, endName, OpticalDPI(handle));
    if (!axis)
      return 0;
    // Example: br-x from 0 to 215.9 mm gives (215.9 - 0) / 25.4 * 1000 = 8500; in pixels, 0..5100
    // at optical 600 also gives 8500.
    return static_cast<std::int32_t>(std::lround((axis->end - axis->origin) / axis->unitsPerInch * 1000.0));
  } catch (const ESaneError& error) {
    throw PropertyGetError(endName, error.what());
  }
}

// Sets one resolution option and reads it back: false when the device refuses the value
// or would scan at another one.
bool WriteResolutionOption(SANE_Handle handle, const TSaneOption& option, std::int32_t dpi) {
  try {
    SetNumber(handle, option, dpi);
    const auto again = FindOption(handle, option.desc->name);
    // The option is looked up again because the write may change its descriptor. The value read
    // back is rounded, so 599.7 counts as 600 when 600 was written, while 1200 does not.
    return again && std::lround(GetNumber(handle, *again)) == dpi;
  } catch (const ESaneError&) {
    return false;
  }
}

} // namespace

std::int32_t OpticalResolution(SANE_Handle handle) {
  try {
    // Rounded down: an optical value of 1200.9 gives 1200.
    return static_cast<std::int32_t>(std::floor(OpticalDPI(handle)));
  } catch (const ESaneError& error) {
    throw PropertyGetError(SANE_NAME_SCAN_RESOLUTION, error.what());
  }
}

std::optional<TDPIRange> ResolutionRange(SANE_Handle handle) {
  try {
    const auto option = ResolutionOption(handle);
    if (!option)
      return std::nullopt;
    const auto bounds = NumericBounds(*option);
    if (!bounds)
      return std::nullopt;
    TDPIRange range;
    // Example: bounds 74.5..1200.9 give high 1200 and low 75; bounds 0..0.5 give high 1, with low
    // clamped up to 1.
    range.high = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::floor(bounds->high)));
    range.low = std::clamp<std::int32_t>(static_cast<std::int32_t>(std::ceil(bounds->low)), 1, range.high);
    return range;
  } catch (const ESaneError& error) {
    throw PropertyGetError(SANE_NAME_SCAN_RESOLUTION, error.what());
  }
}

bool HasUsableBed(SANE_Handle handle) {
  try {
    const double optical = OpticalDPI(handle);
    return FindAxis(handle, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, optical) &&
           FindAxis(handle, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, optical);
  } catch (const ESaneError& error) {
    throw PropertyGetError(SANE_NAME_SCAN_BR_X, error.what());
  }
}

std::int32_t BedWidthThousandths(SANE_Handle handle) {
  return Thousandths(handle, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X);
}

std::int32_t BedHeightThousandths(SANE_Handle handle) {
  return Thousandths(handle, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y);
}

bool WriteResolution(SANE_Handle handle, std::int32_t dpi) {
  bool taken = false;
  try {
    if (const auto resolution = ResolutionOption(handle); resolution && IsWriteable(*resolution)) {
      taken = WriteResolutionOption(handle, *resolution, dpi);
      // Devices that let the axes differ have separate options for them; when active,
      // both must say dpi.
      for (const char* axisName : {SANE_NAME_SCAN_X_RESOLUTION, SANE_NAME_SCAN_Y_RESOLUTION}) {
        // This is skipped once an earlier write failed, so the first refusal decides the result,
        // and it is skipped for the option already written as the resolution. An axis option that
        // is missing or not writeable is passed over and leaves taken as it was.
        if (!taken || axisName == std::string_view(resolution->desc->name))
          continue;
        if (const auto axis = FindOption(handle, axisName); axis && IsWriteable(*axis))
          taken = WriteResolutionOption(handle, *axis, dpi);
      }
    }
  } catch (const ESaneError&) {
    taken = false;
  }
  return taken;
}

void WriteScanArea(SANE_Handle handle, const std::optional<TAreaPixels>& area) {
  std::optional<TBedAxis> axisX, axisY;
  try {
    const double optical = OpticalDPI(handle);
    axisX = FindAxis(handle, SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_BR_X, optical);
    axisY = FindAxis(handle, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_Y, optical);
  } catch (const ESaneError& error) {
    throw PropertyGetError(SANE_NAME_SCAN_BR_X, error.what());
  }
  // Both axes must exist, whether an area is given or not.
  if (!axisX || !axisY)
    throw PropertyGetError(SANE_NAME_SCAN_BR_X, "the scan area is no longer offered");
  double left = axisX->origin, top = axisY->origin, right = axisX->end, bottom = axisY->end;
  if (area) {
    const double dpi = area->dpi;
    // Pixels become inches through the area's dpi, then option units through unitsPerInch. Example
    // on a millimetre axis with origin 0: left 300 and width 600 at 300 dpi give left 25.4 and
    // right 76.2.
    left = axisX->origin + static_cast<double>(area->left) / dpi * axisX->unitsPerInch;
    top = axisY->origin + static_cast<double>(area->top) / dpi * axisY->unitsPerInch;
    right = left + static_cast<double>(area->width) / dpi * axisX->unitsPerInch;
    bottom = top + static_cast<double>(area->height) / dpi * axisY->unitsPerInch;
  }
  // Top-left options are written before bottom-right ones, and only where FindAxis found them;
  // with no area, the whole bed is written.
  const std::pair<const char*, std::optional<double>> writes[] = {
      {SANE_NAME_SCAN_TL_X, axisX->hasStart ? std::optional<double>(left) : std::nullopt},
      {SANE_NAME_SCAN_TL_Y, axisY->hasStart ? std::optional<double>(top) : std::nullopt},
      {SANE_NAME_SCAN_BR_X, right},
      {SANE_NAME_SCAN_BR_Y, bottom}};
  for (const auto& [optionName, value] : writes) {
    if (!value)
      continue;
    std::optional<TSaneOption> option;
    try {
      // Each option is looked up again before its write, since an earlier write may have changed
      // descriptors. A missing one is reported as a refused write of that value.
      option = RequireOption(handle, optionName);
    } catch (const ESaneError& error) {
      throw PropertySetError(optionName, NumberText(*value), error.what());
    }
    WriteNumber(handle, *option, *value);
  }
}

} // namespace fq
