// The colour conversion of the analysis: RGB bytes to hue, saturation and value.
#pragma once

#include <algorithm>
#include <cstdint>

namespace fq {

// Hue, saturation and value of one colour.
struct THsv {
  double h = 0; // hue on a 0..255 scale: red 0, yellow 42.5, green 85, cyan 127.5, blue 170, magenta 212.5
  double s = 0; // saturation 0..100
  double v = 0; // value (the largest channel) 0..100
};

// The hue scale 255/360, held in extended precision. The product with it keeps the
// rounding error of the double hue angle, so some colours whose exact hue is whole fall
// a hair short and truncate one lower: (0, 16, 17) has the exact hue 130 and the map
// value 129. A double product would round that error away; the maps keep the extended
// arithmetic so that every consumer sees the same hues.
inline constexpr long double kHueScale = 255.0L / 360.0L;

// Converts one colour. Every intermediate is a double except the final hue scaling,
// which multiplies in extended precision and stores a double. A grey colour (all
// channels equal, black included) has saturation 0 and the hue of magenta, 212.5, so
// that its truncated hue is 212.
[[nodiscard]] inline THsv RGBToHSV(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const int mx = std::max({red, green, blue});
  const int mn = std::min({red, green, blue});
  const double d = mx - mn;
  const double s255 = mx == 0 ? 0.0 : 255.0 * d / mx;
  double f;
  if (s255 == 0)
    f = -1;
  else if (red == mx)
    f = (green - blue) / d;
  else if (green == mx)
    f = (blue - red) / d + 2;
  else
    f = (red - green) / d + 4;
  double hd = 60 * f;
  if (hd < 0)
    hd = hd + 360;
  THsv result;
  result.h = static_cast<double>(static_cast<long double>(hd) * kHueScale);
  result.s = s255 * 100 / 255;
  result.v = mx * 100.0 / 255;
  return result;
}

} // namespace fq
