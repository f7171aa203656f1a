#include "analysis/ColorConversion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fq {
namespace {

struct TColourCase {
  std::uint8_t r, g, b;
  int hue;        // Trunc(h), the map value
  int saturation; // Trunc(s)
};

std::string ColourName(const TColourCase& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

TEST(RGBToHSVTest, TruncatedHueAndSaturationOfListedColours) {
  const std::vector<TColourCase> cases = {
      {128, 128, 128, 212, 0},  // grey takes the hue of magenta
      {0, 0, 0, 212, 0},        // so does black
      {255, 255, 255, 212, 0},  // and white
      {255, 0, 0, 0, 100},      // red
      {255, 255, 0, 42, 100},   // yellow, 42.5
      {0, 255, 0, 85, 100},     // green
      {0, 255, 255, 127, 100},  // cyan, 127.5
      {0, 0, 255, 170, 100},    // blue
      {255, 0, 255, 212, 100},  // magenta, 212.5
      {255, 0, 1, 254, 100},    // just short of a full turn: 359.76 degrees
      {200, 100, 50, 14, 75},   // 20 degrees = 14.17; saturation 150/200
      {10, 20, 30, 148, 66},    // 210 degrees = 148.75; saturation 20/30
      // 3120/17 degrees, exactly 130 on the 0..255 scale; the double angle falls short
      // and the extended scaling keeps the shortfall.
      {0, 16, 17, 129, 100},
  };
  for (const TColourCase& c : cases) {
    const THsv hsv = RGBToHSV(c.r, c.g, c.b);
    EXPECT_EQ(static_cast<int>(hsv.h), c.hue) << ColourName(c);
    EXPECT_EQ(static_cast<int>(hsv.s), c.saturation) << ColourName(c);
  }
}

TEST(RGBToHSVTest, PrimaryAndSecondaryHuesAreExact) {
  struct TCase {
    std::uint8_t r, g, b;
    double h;
  };
  const std::vector<TCase> cases = {{255, 0, 0, 0.0},     {255, 255, 0, 42.5}, {0, 255, 0, 85.0},
                                    {0, 255, 255, 127.5}, {0, 0, 255, 170.0},  {255, 0, 255, 212.5},
                                    {90, 90, 90, 212.5}};
  for (const TCase& c : cases)
    EXPECT_EQ(RGBToHSV(c.r, c.g, c.b).h, c.h) << int{c.r} << "," << int{c.g} << "," << int{c.b};
}

TEST(RGBToHSVTest, ValueIsTheLargestChannelInPercent) {
  EXPECT_EQ(RGBToHSV(0, 0, 0).v, 0.0);
  EXPECT_EQ(RGBToHSV(10, 255, 3).v, 100.0);
  EXPECT_DOUBLE_EQ(RGBToHSV(51, 0, 0).v, 20.0);
}

TEST(RGBToHSVTest, HueStaysBelowTheTopOfItsScale) {
  // Every colour: hue in [0, 255) so that its map value fits 0..254, saturation in
  // [0, 100].
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 3)
      for (int b = 0; b < 256; ++b) {
        const THsv hsv = RGBToHSV(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                  static_cast<std::uint8_t>(b));
        ASSERT_GE(hsv.h, 0.0);
        ASSERT_LT(hsv.h, 255.0);
        ASSERT_GE(hsv.s, 0.0);
        ASSERT_LE(hsv.s, 100.0);
      }
}

} // namespace
} // namespace fq
