/*
 * Tests the JPEG codec against ImageMagick, which serves both as a writer of witness files with
 * chosen sampling, interlacing and colour options and as a second decoder. DecodeJpeg is checked
 * on those files, on shipped samples, on damaged bytes and against a pixel-count limit. EncodeJpeg
 * is checked by round trips through DecodeJpeg, by ImageMagick reading its output and quality, by
 * its leading JFIF bytes and by the sizes it refuses. Rasters are compared channel by channel,
 * within kDecoderTolerance where two decoders meet.
 */
#include "imaging/JpegCodec.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::MagickRead;
using test::MagickWrite;
using test::MaxChannelDifference;
using test::TempDir;
using test::TestPattern;

// ImageMagick decodes through libjpeg too but may pick other upsampling and DCT
// settings; what it reads must match ours within a rounding step or two.
constexpr int kDecoderTolerance = 2;

// Every case writes the same 101 x 67 pattern to one reused path, so each iteration overwrites the
// last witness. Neither dimension is a multiple of the 8- or 16-pixel JPEG blocks, so partial edge
// blocks are decoded too.
TEST(JpegDecode, MatchesImageMagickOnFilesItWrote) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases{
      {"baseline 4:2:0", {"-quality", "90"}},
      {"baseline 4:4:4", {"-quality", "95", "-sampling-factor", "1x1"}},
      {"progressive", {"-quality", "85", "-interlace", "JPEG"}},
      {"greyscale", {"-colorspace", "Gray", "-quality", "90"}},
      {"odd size 4:2:2", {"-quality", "80", "-sampling-factor", "2x1"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "witness.jpg";
    MagickWrite(TestPattern(101, 67), path.string(), c.options);
    const TRaster ours = DecodeJpeg(test::ReadBytes(path));
    const TRaster theirs = MagickRead(path);
    ASSERT_EQ(ours.Width(), 101);
    ASSERT_EQ(ours.Height(), 67);
    EXPECT_LE(MaxChannelDifference(ours, theirs), kDecoderTolerance);
  }
}

// A one-component file must come out as three bytes per pixel with equal values, so grey is spread
// over all channels.
TEST(JpegDecode, GreyscaleBecomesEqualChannels) {
  TempDir dir;
  const auto path = dir / "grey.jpg";
  MagickWrite(TestPattern(40, 30), path.string(), {"-colorspace", "Gray"});
  const TRaster raster = DecodeJpeg(test::ReadBytes(path));
  for (int y = 0; y < raster.Height(); ++y)
    for (int x = 0; x < raster.Width(); ++x) {
      const std::uint8_t* p = raster.Row(y) + 3 * x;
      ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y << ": " << test::PixelText(raster, x, y);
    }
}

TEST(JpegDecode, CmykFilesComeOutInTheirColours) {
  // Large flat patches, so that only the colour conversion is measured, not the DCT.
  TRaster picture(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = picture.Row(y) + 3 * x;
      // The left or right half gives bit 0 and the top or bottom half gives bit 1. For example,
      // (48,16) gives 1 + 0 = 1, the green patch {0,200,0}.
      const int patch = (x / 32) + 2 * (y / 32);
      const std::uint8_t colours[4][3] = {{0, 0, 255}, {0, 200, 0}, {180, 40, 20}, {240, 240, 240}};
      std::memcpy(p, colours[patch], 3);
    }
  TempDir dir;
  const auto path = dir / "cmyk.jpg";
  MagickWrite(picture, path.string(), {"-colorspace", "CMYK", "-quality", "100"});
  // This makes sure ImageMagick really stored CMYK; otherwise an RGB file would pass the checks
  // below.
  ASSERT_NE(test::Magick({"-format", "%[colorspace]", path.string(), "info:"}).find("CMYK"), std::string::npos);
  const TRaster ours = DecodeJpeg(test::ReadBytes(path));
  // Each sample sits at a patch centre, 16 pixels from every patch edge, where neighbouring
  // colours cannot bleed in.
  for (const auto& [x, y] : {std::pair{16, 16}, std::pair{48, 16}, std::pair{16, 48}, std::pair{48, 48}}) {
    const std::uint8_t* got = ours.Row(y) + 3 * x;
    const std::uint8_t* want = picture.Row(y) + 3 * x;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], want[c], 3) << "patch at " << x << "," << y << ": " << test::PixelText(ours, x, y);
  }
}

TEST(JpegDecode, ReadsTheShippedSamples) {
  for (const char* name : {"sample1.jpg", "sample2.jpg"}) {
    const auto path = test::SamplesDir() / name;
    const TRaster ours = DecodeJpeg(test::ReadBytes(path));
    EXPECT_LE(MaxChannelDifference(ours, MagickRead(path)), kDecoderTolerance) << name;
  }
}

TEST(JpegDecode, DamagedFilesAreDecodeErrors) {
  const std::vector<std::uint8_t> good = EncodeJpeg(TestPattern(64, 48), 90);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases{
      {"empty", {}},
      {"start of image only", {0xFF, 0xD8}},
      {"not a JPEG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}},
      {"cut in the header", {good.begin(), good.begin() + 100}},
      {"cut in the picture data", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}},
      {"cut before the end marker", {good.begin(), good.end() - 40}},
  };
  std::vector<std::uint8_t> badPrecision = good;
  // The loop finds the first FF C0 baseline start-of-frame after start-of-image. The byte at i+4
  // follows the 2-byte marker and the 2-byte length, so it is the precision byte. The bound i+4 <
  // size keeps the write inside the buffer.
  for (std::size_t i = 2; i + 4 < badPrecision.size(); ++i)
    if (badPrecision[i] == 0xFF && badPrecision[i + 1] == 0xC0) {
      badPrecision[i + 4] = 7; // sample precision: only 8 (and 12) exist
      break;
    }
  cases.push_back({"impossible sample precision", badPrecision});
  for (const Case& c : cases)
    EXPECT_THROW((void)DecodeJpeg(c.bytes), EDecodeError) << c.name;
}

// Finds the baseline start-of-frame marker and writes a new declared size into it.
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> jpeg, int width, int height) {
  // Past the marker come the 2-byte length and the 1-byte precision. Height and width follow
  // big-endian at i+5..i+8, and i+9 < size keeps all four writes in range.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  ADD_FAILURE() << "no start-of-frame marker";
  return jpeg;
}

TEST(JpegDecode, RefusesPicturesOverTheSizeLimitBeforeAllocating) {
  const std::vector<std::uint8_t> small = EncodeJpeg(TestPattern(64, 48), 90);
  // The optional limit counts pixels and is inclusive: 64 * 48 = 3072 passes at 3072 and throws at
  // 3071.
  EXPECT_THROW((void)DecodeJpeg(small, 64 * 48 - 1), EDecodeError);
  EXPECT_NO_THROW((void)DecodeJpeg(small, 64 * 48));
  // 65500 x 65500 declared: 4.3 gigapixels, over the general limit.
  EXPECT_THROW((void)DecodeJpeg(WithDeclaredSize(small, 65500, 65500)), EDecodeError);
}

// It sums the absolute differences over all Width()*3 bytes of each row of a, then divides by that
// count. The rows of b must be at least as long as those of a.
double MeanChannelDifference(const TRaster& a, const TRaster& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < a.Width() * 3; ++i)
      sum += std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i]));
  return sum / (3.0 * a.Width() * a.Height());
}

// Smooth gradients: what a photo mostly is, and what chroma subsampling keeps.
TRaster Gradients(int width, int height) {
  TRaster raster(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = raster.Row(y) + 3 * x;
      // Red ramps along the diagonal and wraps every 256 of x+y. Green and blue step by 2 and wrap
      // every 128 rows or columns.
      p[0] = static_cast<std::uint8_t>((x + y) % 256);
      p[1] = static_cast<std::uint8_t>(y * 2 % 256);
      p[2] = static_cast<std::uint8_t>(x * 2 % 256);
    }
  return raster;
}

TEST(JpegEncode, RoundTripsCloseToTheOriginal) {
  const TRaster original = Gradients(123, 77);
  const TRaster decoded = DecodeJpeg(EncodeJpeg(original, 100));
  ASSERT_EQ(decoded.Width(), 123);
  ASSERT_EQ(decoded.Height(), 77);
  // A flat colour survives up to the rounding of the colour transform, smooth gradients
  // nearly so.
  const TRaster flat = test::SolidRaster(16, 16, 30, 60, 90);
  // Sixteen by sixteen pixels of one colour leave no AC detail, so only the colour-transform
  // rounding can move a channel.
  EXPECT_LE(MaxChannelDifference(DecodeJpeg(EncodeJpeg(flat, 100)), flat), 1);
  EXPECT_LT(MeanChannelDifference(decoded, original), 1.0);
  EXPECT_LE(MaxChannelDifference(decoded, original), 8);
}

TEST(JpegEncode, ImageMagickReadsOurFilesAndTheirQuality) {
  TempDir dir;
  const TRaster original = TestPattern(80, 60);
  for (int quality : {20, 55, 80, 100}) {
    SCOPED_TRACE(quality);
    const auto path = dir / "ours.jpg";
    test::WriteBytes(path, EncodeJpeg(original, quality));
    // %Q is ImageMagick's quality estimate, taken from the quantisation tables in the file. It
    // must equal the quality we asked for.
    EXPECT_EQ(test::Magick({"-format", "%Q", path.string(), "info:"}), std::to_string(quality));
    EXPECT_LE(MaxChannelDifference(MagickRead(path), DecodeJpeg(test::ReadBytes(path))), kDecoderTolerance);
  }
}

TEST(JpegEncode, StartsWithAStandardJfifHeader) {
  const std::vector<std::uint8_t> jpeg = EncodeJpeg(TestPattern(8, 8), 80);
  // SOI, APP0 of 16 bytes, "JFIF\0", version 1.x, unit 0, density 1 x 1.
  const std::vector<std::uint8_t> head(jpeg.begin(), jpeg.begin() + 18);
  // head[12] is compared with itself, so any minor version 1.x passes. The length 0x0010 covers
  // the length bytes, "JFIF\0", the version, the unit, both densities and both thumbnail sizes.
  const std::vector<std::uint8_t> expected{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I',
                                           'F',  0x00, 0x01, head[12], 0x00, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(head, expected);
}

TEST(JpegEncode, HigherQualityKeepsMoreDetail) {
  const TRaster original = TestPattern(200, 150);
  const std::vector<std::uint8_t> low = EncodeJpeg(original, 20);
  const std::vector<std::uint8_t> high = EncodeJpeg(original, 100);
  // Both the file size and the worst channel error must be strictly ordered between quality 20 and
  // quality 100.
  EXPECT_LT(low.size(), high.size());
  EXPECT_LT(MaxChannelDifference(DecodeJpeg(high), original), MaxChannelDifference(DecodeJpeg(low), original));
}

TEST(JpegEncode, RefusesWhatAJpegCannotHold) {
  // A default-constructed raster and a width of 65501 must each raise EEncodeError instead of
  // producing bytes.
  EXPECT_THROW((void)EncodeJpeg(TRaster(), 80), EEncodeError);
  EXPECT_THROW((void)EncodeJpeg(TRaster(65501, 1), 80), EEncodeError);
}

} // namespace
} // namespace fq
