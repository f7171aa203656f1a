// The user-tunable parameters of split detection. The settings store keeps them; the
// corner passes, frame fitting and the driver read them.
#pragma once

#include <cstdint>

namespace fq {

struct TCalibrationParams {
  // Tc: the least density the full quadrant of a corner must reach, as a fraction
  // (stored as a whole percent, "Corner" in section "Calibration").
  long double cornerThreshold = 75.0L / 100;
  // Tn: the three other quadrants of a corner must each stay below it, as a fraction
  // (stored as a whole percent, "NoCorner" in "Calibration").
  long double noCornerThreshold = 35.0L / 100;
  // T, whole degrees: half-width of the bearing window of the partner-corner search and
  // the largest skew a fitted split may have ("Angle" in "Calibration").
  std::int32_t angleThreshold = 8;
  // e, percent: width and height of a fitted split are multiplied by 1 + e/100
  // (stored as Round(e * 100), "AutoExpand" in "Calibration").
  long double autoExpand = 0.5L;
  // "Ignore edges of scanned image": the corner passes treat a band along the scan's
  // edges as background ("ClipEdges" in "Options").
  bool ignoreEdges = false;
  // New images are split on arrival, and re-detection runs ("AutoSplit" in "Parameters").
  bool autoSplit = true;

  friend bool operator==(const TCalibrationParams&, const TCalibrationParams&) = default;
};

} // namespace fq
