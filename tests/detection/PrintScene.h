// Scenes of prints on a flatbed drawn with exactly known geometry, for the detection
// tests: each print's picture a texture of its own, each paper edge with a thin shadow.
#pragma once

#include "detection/Frame.h"
#include "detection/refine/RefineSplits.h"
#include "imaging/Raster.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fq {

// A print to draw: its rectangle (pixel-corner coordinates, as splits are), an optional
// white border of the given width inside that rectangle, and a colour for its picture.
struct TPrint {
  double cx = 0, cy = 0, width = 0, height = 0, angle = 0;
  double border = 0;
  std::uint8_t base[3] = {60, 140, 200};
  bool textured = true;
  // The border's grey level, a wave of this amplitude along the top and bottom sides, and
  // the sides that have it (1 left, 2 top, 4 right, 8 bottom).
  double borderLevel = 246;
  double borderWave = 0;
  int borderSides = 15;
  // The picture's top bowed up into the round of a head: the top border is this much
  // deeper at the sides than in the middle (a passport photo's plain backdrop).
  double headRound = 0;
  // A picture that fades out towards one side (0 left, 1 top, 2 right, 3 bottom; -1 none)
  // over this share of the print, to fadeLevel at the paper's edge: a white wall or an
  // overexposed sky reaching the print's edge.
  int fadeSide = -1;
  double fadeShare = 0.25;
  double fadeLevel = 240;
  // A straight edge inside the picture, this far below the print's middle (pixels along
  // its own vertical axis), under which the picture is this much darker: a horizon.
  double horizonAt = 0;
  double horizonStep = 0;
  // A light band across the picture (a white wall), centred this far below the print's
  // middle, of this height and grey level.
  double bandAt = 0;
  double bandHeight = 0;
  double bandLevel = 238;
  // Whether the paper's edge casts a thin shadow on the bed; without it, the edge is only
  // the step from the paper's colour to the bed's.
  bool edgeShadow = true;
};

// Draws the prints, later ones over earlier ones, on a bed of one grey level with slight
// noise. Each print casts a shadow of about 2 px just outside its edge.
[[nodiscard]] TRaster DrawScene(int width, int height, int bed, const std::vector<TPrint>& prints);

[[nodiscard]] TFrame SplitAt(double cx, double cy, double width, double height, double angle);
[[nodiscard]] TFrame SplitOf(const TPrint& print);

// Expects the split within pixels of want's centre and size and within degrees of its angle.
void ExpectNear(const TFrame& got, const TFrame& want, double pixels, double degrees, const std::string& what);

// The split that covers the print best, and how well (intersection over union).
long double BestOverlap(const TSplitList& splits, const TPrint& print, const TFrame** match = nullptr);

// Refinement options that leave the size as found.
[[nodiscard]] TRefineOptions NoExpansion();

} // namespace fq
