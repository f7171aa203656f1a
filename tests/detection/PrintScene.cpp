/*
 * Draws synthetic scenes of prints on a noisy flatbed, with geometry known to the sub-pixel, and
 * gives the helpers the detection tests check splits with. DrawScene lays the prints down in
 * order, each pixel blending paper over whatever lies beneath by its coverage. SplitAt and SplitOf
 * turn a print's rectangle into the split a perfect detector would give. ExpectNear and
 * BestOverlap compare found splits against those expected ones, by tolerance or by intersection
 * over union.
 */
#include "PrintScene.h"

#include "detection/SplitGeometry.h"
#include "detection/SplitOverlap.h"
#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fq {

// Pixel coverage from the signed distance of the pixel's centre to an edge: a cheap
// anti-aliasing that puts the edge where the geometry says.
namespace {

// Half a pixel is added so that a centre lying exactly on the edge gets 0.5. A centre half a pixel
// inside gets 1, and one half a pixel outside gets 0.
double Coverage(double distanceInside) { return std::clamp(distanceInside + 0.5, 0.0, 1.0); }

} // namespace

TRaster DrawScene(int width, int height, int bed, const std::vector<TPrint>& prints) {
  TRaster raster(width, height);
  // A fixed seed makes every call draw the same noise, so test results repeat. The linear
  // congruential step keeps the top byte, and mod 5 minus 2 gives integer offsets from -2 to 2.
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = raster.Row(y);
    for (int x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>((seed >> 24) % 5) - 2.0;
      double value[3] = {bed + noise, bed + noise, bed + noise};
      for (const TPrint& print : prints) {
        // The pixel centre is turned into the print's own frame, with u along its width and v
        // along its height. The print's angle is in degrees.
        const double r = print.angle * std::numbers::pi / 180;
        const double dx = x + 0.5 - print.cx;
        const double dy = y + 0.5 - print.cy;
        const double u = std::cos(r) * dx + std::sin(r) * dy;
        const double v = -std::sin(r) * dx + std::cos(r) * dy;
        // This is the signed distance to the nearest side, positive inside the paper.
        const double inside = std::min(print.width / 2 - std::fabs(u), print.height / 2 - std::fabs(v));
        // More than 4 px outside, neither shadow nor paper reaches the pixel, so the print is
        // skipped.
        if (inside < -4)
          continue;
        // From 0.5 px inside outward the bed darkens. At inside 0 the shade is 0.7; at inside -1.6
        // it is about 0.96, since exp(-2) is about 0.135.
        if (inside < 0.5 && print.edgeShadow) {
          // The edge's shadow darkens the bed just outside.
          const double shade = 1 - 0.3 * std::exp(-std::max(0.0, -inside) / 0.8);
          for (double& c : value)
            c *= shade;
        }
        const double paper = Coverage(inside);
        if (paper <= 0)
          continue;
        // Gives the border depth of one side bit, or 0 if that side has none. The top (bit 2) is
        // deepened by headRound·across², where across runs from -1 to 1. So the top is
        // border+headRound deep at the sides and just border in the middle.
        const auto band = [&](int side) {
          if ((print.borderSides & side) == 0)
            return 0.0;
          const double across = 2 * u / print.width;
          return print.border + (side == 2 ? print.headRound * across * across : 0.0);
        };
        // This is the signed distance to the picture's inner rectangle, the paper shrunk by each
        // side's band.
        const double pictureInside =
            std::min(std::min(print.width / 2 + u - band(1), print.width / 2 - u - band(4)),
                     std::min(print.height / 2 + v - band(2), print.height / 2 - v - band(8)));
        // Without a border the whole paper is picture.
        const double picture = print.border > 0 ? Coverage(pictureInside) : 1.0;
        // The border's grey carries one sine period across the width.
        const double border = print.borderLevel + print.borderWave * std::sin(2 * std::numbers::pi * u / print.width);
        for (int c = 0; c < 3; ++c) {
          double ink = print.base[c];
          if (print.textured)
            ink += 45 * std::sin(u / (9.0 + c)) * std::cos(v / (13.0 - c)) + 20 * std::sin((u + v) / 31.0);
          if (print.horizonStep != 0 && v > print.horizonAt)
            ink -= print.horizonStep;
          if (print.bandHeight > 0 && std::fabs(v - print.bandAt) < print.bandHeight / 2)
            ink = print.bandLevel;
          if (print.fadeSide >= 0) {
            // How far into the fade, 0 where it starts, 1 at the paper's edge.
            const double fromEdge = print.fadeSide == 0   ? print.width / 2 + u
                                    : print.fadeSide == 1 ? print.height / 2 + v
                                    : print.fadeSide == 2 ? print.width / 2 - u
                                                          : print.height / 2 - v;
            const double extent = (print.fadeSide % 2 == 0 ? print.width : print.height) * print.fadeShare;
            const double fade = std::clamp(1 - fromEdge / extent, 0.0, 1.0);
            ink = ink + (print.fadeLevel - ink) * std::min(1.0, 1.1 * fade);
          }
          const double surface = picture * ink + (1 - picture) * border;
          // The paper's coverage blends the print's surface over what was drawn before, so later
          // prints cover earlier ones.
          value[c] = paper * surface + (1 - paper) * value[c];
        }
      }
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(value[c]), 0L, 255L));
    }
  }
  return raster;
}

TFrame SplitAt(double cx, double cy, double width, double height, double angle) {
  return test::SplitAt(cx, cy, width, height, angle, {.method = 3});
}

TFrame SplitOf(const TPrint& print) { return SplitAt(print.cx, print.cy, print.width, print.height, print.angle); }

void ExpectNear(const TFrame& got, const TFrame& want, double pixels, double degrees, const std::string& what) {
  EXPECT_NEAR(static_cast<double>(got.centerpt.X), static_cast<double>(want.centerpt.X), pixels) << what;
  EXPECT_NEAR(static_cast<double>(got.centerpt.Y), static_cast<double>(want.centerpt.Y), pixels) << what;
  EXPECT_NEAR(static_cast<double>(got.width), static_cast<double>(want.width), pixels) << what;
  EXPECT_NEAR(static_cast<double>(got.height), static_cast<double>(want.height), pixels) << what;
  EXPECT_NEAR(static_cast<double>(got.rotangle), static_cast<double>(want.rotangle), degrees) << what;
}

// Only a strictly greater overlap replaces the best, so the first of equal splits wins. When
// nothing overlaps, the result is 0 and match is left untouched.
long double BestOverlap(const TSplitList& splits, const TPrint& print, const TFrame** match) {
  long double best = 0;
  for (const TFrame& split : splits) {
    const long double overlap = SplitIntersectionOverUnion(split, SplitOf(print));
    if (overlap > best) {
      best = overlap;
      if (match != nullptr)
        *match = &split;
    }
  }
  return best;
}

TRefineOptions NoExpansion() {
  TRefineOptions options;
  // Setting autoExpand to 0 keeps refinement from scaling the refined size.
  options.autoExpand = 0;
  return options;
}


} // namespace fq
