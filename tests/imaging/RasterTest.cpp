/*
 * Tests TRaster's pixel layout and ownership. A default raster and any raster with a zero side are
 * both empty and 0 by 0. Pixels are stored as blue, green, red triplets, and each row is padded to
 * a four-byte boundary. Negative sizes and sizes that are too large raise std::invalid_argument.
 * Clone makes an independent deep copy, while a move empties the source. SamePixels compares only
 * pixel bytes and not the padding.
 */
#include "imaging/Raster.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace fq {
namespace {

TEST(Raster, DefaultIsEmptyZeroByZero) {
  TRaster raster;
  EXPECT_TRUE(raster.IsEmpty());
  EXPECT_EQ(raster.Width(), 0);
  EXPECT_EQ(raster.Height(), 0);
}

TEST(Raster, AZeroSideMakesItEmptyZeroByZero) {
  // The zero side need not be the one that was zero: 0 by 5 must come back as 0 by 0, not 0 by 5.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{7, 0}, std::pair{0, 0}}) {
    TRaster raster(w, h);
    EXPECT_TRUE(raster.IsEmpty());
    EXPECT_EQ(raster.Width(), 0) << w << "x" << h;
    EXPECT_EQ(raster.Height(), 0) << w << "x" << h;
  }
}

TEST(Raster, RowsAreBgrTripletsOnFourByteBoundaries) {
  struct Case {
    int width;
    std::size_t stride;
  };
  // Stride is 3 * width rounded up to a multiple of 4. Width 5 needs 15 bytes, which rounds up to
  // 16. Width 4 needs 12, which is already aligned. Width 5100 needs 15300, which is divisible by
  // 4.
  for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16}, Case{5100, 15300}}) {
    TRaster raster(c.width, 3);
    EXPECT_EQ(raster.Stride(), c.stride) << "width " << c.width;
    EXPECT_EQ(raster.Row(1) - raster.Row(0), static_cast<std::ptrdiff_t>(c.stride));
    // Row 2 starts two strides past row 0, so it is aligned only if the buffer start is aligned as
    // well.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(raster.Row(2)) % 4, 0u);
  }
}

TEST(Raster, FillWritesBlueGreenRedInThatOrder) {
  TRaster raster(3, 2);
  raster.Fill(10, 20, 30);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      // Pixel x starts 3 * x bytes into its row, with no padding between pixels.
      const std::uint8_t* p = raster.Row(y) + 3 * x;
      EXPECT_EQ(p[0], 10);
      EXPECT_EQ(p[1], 20);
      EXPECT_EQ(p[2], 30);
    }
}

TEST(Raster, RefusesNegativeAndOversizedSizes) {
  EXPECT_THROW(TRaster(-1, 5), std::invalid_argument);
  EXPECT_THROW(TRaster(5, -1), std::invalid_argument);
  EXPECT_THROW(TRaster(50'000, 50'000), std::invalid_argument); // 2.5 gigapixels
}

TEST(Raster, CloneCopiesAndMoveEmptiesTheSource) {
  TRaster original = test::TestPattern(17, 9);
  TRaster copy = original.Clone();
  EXPECT_TRUE(SamePixels(original, copy));
  // Different row addresses show that Clone allocated its own buffer and did not share the
  // original's.
  EXPECT_NE(original.Row(0), copy.Row(0));

  // Byte 5 of row 4 is the red channel of pixel 1, so flipping it changes a real pixel and not
  // padding.
  copy.Row(4)[5] ^= 0xFF;
  EXPECT_FALSE(SamePixels(original, copy));

  TRaster moved = std::move(original);
  EXPECT_EQ(moved.Width(), 17);
  EXPECT_TRUE(original.IsEmpty()); // NOLINT(bugprone-use-after-move): the promise under test
}

TEST(Raster, SamePixelsIgnoresRowPadding) {
  TRaster a = test::SolidRaster(5, 2, 1, 2, 3);
  TRaster b = test::SolidRaster(5, 2, 1, 2, 3);
  // Width 5 uses bytes 0 to 14 of a 16-byte stride, so byte 15 is padding.
  a.Row(0)[15] = 0xAA; // padding byte after the fifth pixel
  b.Row(0)[15] = 0x55;
  EXPECT_TRUE(SamePixels(a, b));
  // The same colour at a different height must still compare unequal, so SamePixels checks size as
  // well as bytes.
  EXPECT_FALSE(SamePixels(a, test::SolidRaster(5, 3, 1, 2, 3)));
}

} // namespace
} // namespace fq
