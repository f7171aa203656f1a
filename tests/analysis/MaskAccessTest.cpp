/*
 * Tests MaskValue and SetMaskValue, which read and write one cell of the mask that
 * TVisual::selectedmap picks. Codes 1 to 5 use mask_background to mask_background5, 9 uses
 * mask_saturation, 11 uses mask_color, and the other codes tried (0, 12, -1, 98) use
 * mask_background. Codes 6, 7 and 8 share mask_super and read 1 only where it exceeds 2, 3 or 4,
 * while a write under them stores the raw value. Code 10 reads and writes mask_saturation
 * inverted. Cells outside the mask throw std::out_of_range.
 */
#include "analysis/MaskAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fq {
namespace {

// A 4 x 3 record whose masks hold distinct values at cell (2, 1), so that a read shows
// which mask it came from.
TVisual MarkedVisual() {
  // Only the eight masks are sized. Resize leaves every other cell 0, so a read at (0, 0) tells
  // codes apart only through inversion.
  TVisual visual;
  visual.rwidth = 4;
  visual.rheight = 3;
  struct TMark {
    TMapArray* mask;
    std::uint32_t value;
  };
  for (const TMark& m : std::vector<TMark>{{&visual.mask_background, 101},
                                          {&visual.mask_background2, 102},
                                          {&visual.mask_background3, 103},
                                          {&visual.mask_background4, 104},
                                          {&visual.mask_background5, 105},
                                          {&visual.mask_saturation, 0},
                                          {&visual.mask_color, 111},
                                          {&visual.mask_super, 4}}) {
    m.mask->Resize(4, 3);
    (*m.mask)[2][1] = m.value;
  }
  return visual;
}

TEST(MaskValueTest, ReadsTheMaskOfEachCode) {
  struct TCase {
    int code;
    std::uint32_t value; // at (2, 1), where mask_super is 4 and mask_saturation 0
  };
  const std::vector<TCase> cases = {
      {1, 101}, {2, 102}, {3, 103}, {4, 104}, {5, 105},
      {6, 1},   // 4 > 2
      {7, 1},   // 4 > 3
      {8, 0},   // 4 is not > 4
      {9, 0},   {10, 1}, // mask_saturation and its inverse
      {11, 111},
      {0, 101}, {12, 101}, {-1, 101}, {98, 101}, // every other code reads mask_background
  };
  const TVisual marked = MarkedVisual();
  for (const TCase& c : cases) {
    TVisual visual = marked;
    visual.selectedmap = c.code;
    EXPECT_EQ(MaskValue(visual, 2, 1), c.value) << "code " << c.code;
    // Every mask is 0 at (0, 0), so only code 10, which inverts mask_saturation, reads 1 there.
    EXPECT_EQ(MaskValue(visual, 0, 0), c.code == 10 ? 1u : 0u) << "code " << c.code;
  }
}

TEST(MaskValueTest, SuperMaskThresholdsOfCodesSixToEight) {
  struct TCase {
    std::uint32_t super;
    std::uint32_t code6, code7, code8;
  };
  // Each threshold is strict: super 3 passes only code 6 (3 > 2), 4 passes codes 6 and 7, and 5 is
  // the first value to pass code 8.
  for (const TCase& c : std::vector<TCase>{{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 1, 0, 0}, {4, 1, 1, 0}, {5, 1, 1, 1}}) {
    TVisual visual = MarkedVisual();
    visual.mask_super[2][1] = c.super;
    const std::uint32_t expected[3] = {c.code6, c.code7, c.code8};
    for (int code = 6; code <= 8; ++code) {
      visual.selectedmap = code;
      EXPECT_EQ(MaskValue(visual, 2, 1), expected[code - 6]) << "super " << c.super << " code " << code;
    }
  }
}

TEST(SetMaskValueTest, WritesTheMaskOfEachCode) {
  struct TCase {
    int code;
    // Pointer to the member mask the write is expected to land in.
    TMapArray TVisual::*mask;
    // written goes to SetMaskValue, stored is the raw cell afterwards, and readBack is what
    // MaskValue then returns.
    std::uint32_t written, stored, readBack;
  };
  const std::vector<TCase> cases = {
      {1, &TVisual::mask_background, 1, 1, 1},  {2, &TVisual::mask_background2, 1, 1, 1},
      {3, &TVisual::mask_background3, 1, 1, 1}, {4, &TVisual::mask_background4, 1, 1, 1},
      {5, &TVisual::mask_background5, 1, 1, 1},
      {6, &TVisual::mask_super, 3, 3, 1},   // the vote itself is stored
      {7, &TVisual::mask_super, 1, 1, 0},   // 1 is no vote above 3
      {8, &TVisual::mask_super, 5, 5, 1},
      {9, &TVisual::mask_saturation, 1, 1, 1},
      {10, &TVisual::mask_saturation, 0, 1, 0}, // stored inverted, reads back as written
      {10, &TVisual::mask_saturation, 1, 0, 1},
      {11, &TVisual::mask_color, 1, 1, 1},
      {0, &TVisual::mask_background, 1, 1, 1},  {12, &TVisual::mask_background, 1, 1, 1},
      {-1, &TVisual::mask_background, 1, 1, 1},
  };
  for (const TCase& c : cases) {
    TVisual visual = MarkedVisual();
    const TVisual before = visual;
    visual.selectedmap = c.code;
    // (3, 2) is the last cell of the 4 x 3 masks, where MarkedVisual left every mask at 0.
    SetMaskValue(visual, 3, 2, c.written);
    EXPECT_EQ((visual.*c.mask)[3][2], c.stored) << "code " << c.code;
    EXPECT_EQ(MaskValue(visual, 3, 2), c.readBack) << "code " << c.code;
    // Nothing else changed.
    (visual.*c.mask)[3][2] = (before.*c.mask)[3][2];
    for (TMapArray TVisual::*mask : {&TVisual::mask_background, &TVisual::mask_background2,
                                     &TVisual::mask_background3, &TVisual::mask_background4,
                                     &TVisual::mask_background5, &TVisual::mask_saturation, &TVisual::mask_color,
                                     &TVisual::mask_super})
      EXPECT_EQ(visual.*mask, before.*mask) << "code " << c.code;
  }
}

TEST(SetMaskValueTest, ZeroUnderCodeSixClearsTheCellForSevenAndEight) {
  TVisual visual = MarkedVisual();
  visual.mask_super[2][1] = 5;
  visual.selectedmap = 6;
  // The 0 is stored in mask_super as is, and 0 passes none of the thresholds 2, 3 or 4.
  SetMaskValue(visual, 2, 1, 0);
  for (int code = 6; code <= 8; ++code) {
    visual.selectedmap = code;
    EXPECT_EQ(MaskValue(visual, 2, 1), 0u) << "code " << code;
  }
}

TEST(MaskValueTest, RefusesCellsOutsideTheMask) {
  TVisual visual = MarkedVisual();
  for (const int code : {1, 6, 10}) {
    visual.selectedmap = code;
    // x 4 and y 3 equal the width and height, one past the last cell; codes 1, 6 and 10 cover a
    // plain, a thresholded and an inverted mask.
    EXPECT_THROW((void)MaskValue(visual, 4, 0), std::out_of_range);
    EXPECT_THROW((void)MaskValue(visual, 0, -1), std::out_of_range);
    EXPECT_THROW(SetMaskValue(visual, 0, 3, 1), std::out_of_range);
  }
}

} // namespace
} // namespace fq
