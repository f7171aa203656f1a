// The bed and the resolution of a device, as its options describe them.
//
// - The bed is the span of the scan-area options: from the lowest "tl-x"/"tl-y" to the
//   highest "br-x"/"br-y". Options in millimetres are taken as they are; options in
//   pixels count pixels at the device's optical resolution; other units make no bed.
// - The optical resolution is the largest value the "resolution" option offers (range or
//   list); "x-resolution" stands in when a device has no "resolution".
//
// Options that cannot be read are reported as EWIAException in the component's words
// (PropertyGetError), naming the option said below.
#pragma once

#include <sane/sane.h>

#include <cstdint>
#include <optional>

namespace fq {

// The optical resolution rounded down to a whole number; 0 when the device has no
// resolution option or it has no bounds. Names "resolution" when it fails.
[[nodiscard]] std::int32_t OpticalResolution(SANE_Handle handle);

// The whole resolutions a device offers: high is the floor of its highest (at least 1),
// low the ceiling of its lowest held within 1..high.
struct TDPIRange {
  std::int32_t low = 1;
  std::int32_t high = 1;
};
// Nothing when the device has no resolution option or it has no bounds. Names
// "resolution" when it fails.
[[nodiscard]] std::optional<TDPIRange> ResolutionRange(SANE_Handle handle);

// Both axes of the bed can be used. Names "br-x" when it fails.
[[nodiscard]] bool HasUsableBed(SANE_Handle handle);
// The bed's width (tl-x..br-x) and height (tl-y..br-y) in thousandths of an inch, rounded
// half away from zero; 0 when that axis cannot be used. They name "br-x" and "br-y"
// when they fail.
[[nodiscard]] std::int32_t BedWidthThousandths(SANE_Handle handle);
[[nodiscard]] std::int32_t BedHeightThousandths(SANE_Handle handle);

// Writes dpi to the resolution option and, where the device lets the axes differ and
// has them active, to "x-resolution" and "y-resolution" too. False when the device has
// no writeable resolution option, refuses the value, or would scan at another one (each
// option is read back); never throws for an option.
[[nodiscard]] bool WriteResolution(SANE_Handle handle, std::int32_t dpi);

// A rectangle on the bed in pixels at a resolution, from the bed's top-left corner.
struct TAreaPixels {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t dpi = 1; // above 0
};
// Writes the scan area, the whole bed or the rectangle when one is given, after the
// resolution (options in pixels depend on it); tl-x and tl-y only where the device has
// them. Throws EWIAException: "Failed to get device property \"br-x\": <reason>" when
// the bed cannot be read or is no longer offered; PropertySetError for a refused write.
void WriteScanArea(SANE_Handle handle, const std::optional<TAreaPixels>& area);

} // namespace fq
