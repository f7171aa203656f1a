/*
 * Tests the PNG decoder and encoder, with ImageMagick run through the test helpers as an
 * independent witness. Decoding is checked against ImageMagick's own reading for each colour type
 * and bit depth, including palettes, grey with alpha and interlacing. Alpha must be flattened onto
 * white. Encoding must round-trip exactly and be readable by ImageMagick. Damaged or hostile byte
 * streams must raise EDecodeError, and the decoder's pixel limit must be inclusive. An empty
 * raster must be refused with EEncodeError.
 */
#include "imaging/PngCodec.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

using test::MagickRead;
using test::MagickWrite;
using test::MaxChannelDifference;
using test::TempDir;
using test::TestPattern;

TEST(PngDecode, MatchesImageMagickForEveryColourTypeAndDepth) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string prefix;
    const char* expectedType; // as ImageMagick's %[png:IHDR.color-type-orig] names it
    int tolerance; // ImageMagick composites alpha in floating point and reduces 16-bit grey its own way
  };
  // Each case pairs an output prefix, which picks ImageMagick's PNG variant, with options that
  // force the colour type and depth under test.
  const std::vector<Case> cases{
      {"RGB 8-bit", {}, "PNG24:", "2", 0},
      {"RGB 16-bit", {"-depth", "16"}, "PNG48:", "2", 0},
      {"RGBA 8-bit", {"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"}, "PNG32:", "6", 1},
      {"RGBA 16-bit", {"-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-depth", "16"}, "PNG64:", "6", 1},
      {"grey 8-bit", {"-colorspace", "Gray", "-depth", "8"}, "PNG:", "0", 0},
      {"grey 16-bit", {"-colorspace", "Gray", "-depth", "16"}, "PNG:", "0", 1},
      {"grey 4-bit", {"-colorspace", "Gray", "-depth", "4", "-define", "png:color-type=0", "-define", "png:bit-depth=4"},
       "PNG:", "0", 0},
      {"grey 1-bit", {"-monochrome", "-define", "png:color-type=0", "-define", "png:bit-depth=1"}, "PNG:", "0", 0},
      {"grey with alpha", {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                           "-define", "png:color-type=4"}, "PNG:", "4", 1},
      {"palette", {"-colors", "200"}, "PNG8:", "3", 0},
      {"palette with a transparent entry", {"-colors", "60", "-transparent", "black", "-fill", "black"}, "PNG8:", "3", 0},
      {"interlaced RGB", {"-interlace", "PNG"}, "PNG24:", "2", 0},
      {"interlaced RGBA", {"-interlace", "PNG", "-alpha", "set", "-channel", "A", "-fx", "0.5", "+channel"}, "PNG32:",
       "6", 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "witness.png";
    // 37 by 23 is not a multiple of 8 either way, so 1-bit and 4-bit rows end in a partly filled
    // byte and the interlace passes end in partial blocks.
    MagickWrite(TestPattern(37, 23), c.prefix + path.string(), c.options);
    // The colour type is read back from the file's header, so a case fails loudly if ImageMagick
    // chose a different encoding from the one the case names.
    const std::string type = test::Magick({"-format", "%[png:IHDR.color-type-orig]", path.string(), "info:"});
    EXPECT_EQ(type, c.expectedType) << "the witness wrote another colour type than the case is about";
    const TRaster ours = DecodePng(test::ReadBytes(path));
    ASSERT_EQ(ours.Width(), 37);
    ASSERT_EQ(ours.Height(), 23);
    // The tolerance is a maximum per-channel difference, so 0 demands identical pixels and 1
    // allows the rounding noted in the Case fields.
    EXPECT_LE(MaxChannelDifference(ours, MagickRead(path)), c.tolerance);
  }
}

TEST(PngDecode, TransparentPixelsBecomeWhiteAndHalfTransparentOnesLighter) {
  TempDir dir;
  const auto path = dir / "alpha.png";
  // Left half fully transparent, right half half-transparent, over pure black.
  test::Magick({"-size", "4x2", "xc:black", "-alpha", "set", "-channel", "A", "-fx", "i<2 ? 0 : 128/255", "+channel",
                "PNG32:" + path.string()});
  // The expected values assume the decoder blends each pixel with white in proportion to its
  // transparency.
  const TRaster ours = DecodePng(test::ReadBytes(path));
  EXPECT_EQ(test::PixelText(ours, 0, 0), "255,255,255");
  EXPECT_EQ(test::PixelText(ours, 3, 1), "127,127,127"); // 255 * (255 - 128) / 255
}

TEST(PngEncode, RoundTripsExactlyAndImageMagickAgrees) {
  TempDir dir;
  // The sizes run from a single pixel, through odd sides, to a larger picture.
  for (auto [w, h] : {std::pair{1, 1}, std::pair{33, 17}, std::pair{640, 480}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const TRaster original = TestPattern(w, h);
    const std::vector<std::uint8_t> png = EncodePng(original);
    // SamePixels demands exact equality, so the encoder must be lossless.
    EXPECT_TRUE(SamePixels(DecodePng(png), original));
    const auto path = dir / "ours.png";
    test::WriteBytes(path, png);
    // Reading the same bytes with ImageMagick shows that the output is valid PNG to an outside
    // decoder and not only to our own.
    EXPECT_TRUE(SamePixels(MagickRead(path), original));
  }
}

TEST(PngDecode, DamagedFilesAreDecodeErrors) {
  // All damaged inputs below are cut from or patched into this one valid encoding.
  const std::vector<std::uint8_t> good = EncodePng(TestPattern(64, 48));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases{
      {"empty", {}},
      {"signature only", {good.begin(), good.begin() + 8}},
      {"a JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1}},
      {"cut in the header", {good.begin(), good.begin() + 20}},
      {"cut in the picture data", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}},
      {"cut before the end chunk", {good.begin(), good.end() - 12}},
  };
  std::vector<std::uint8_t> badHeaderCrc = good;
  badHeaderCrc[29] ^= 0xFF; // the IHDR checksum: a critical chunk must be intact
  cases.push_back({"damaged header checksum", badHeaderCrc});
  std::vector<std::uint8_t> zeroWidth = good;
  // Offsets 16 to 19 are the header's width field: 8 signature bytes, then a 4-byte length and a
  // 4-byte type, come before it.
  zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
  cases.push_back({"zero width", zeroWidth});
  // A text chunk declaring 872 MB in a file of a few hundred bytes: refused without
  // taking the memory (found by fuzzing, where it took seconds).
  std::vector<std::uint8_t> hugeText(good.begin(), good.begin() + 33); // signature and IHDR
  // After the signature and header come a text chunk's length field, the type tEXt and four data
  // bytes, and then the file ends without the declared data or a checksum.
  hugeText.insert(hugeText.end(), {0x34, 0x00, 0x00, 0x25, 't', 'E', 'X', 't', 'd', 'a', 't', 'e'});
  cases.push_back({"text chunk longer than the file", hugeText});
  for (const Case& c : cases)
    EXPECT_THROW((void)DecodePng(c.bytes), EDecodeError) << c.name;
}

TEST(PngDecode, RefusesPicturesOverTheSizeLimit) {
  const std::vector<std::uint8_t> png = EncodePng(TestPattern(64, 48));
  // 64 * 48 = 3072 pixels; a limit of 3071 throws and a limit of 3072 decodes, so a picture
  // exactly at the limit is allowed.
  EXPECT_THROW((void)DecodePng(png, 64 * 48 - 1), EDecodeError);
  EXPECT_NO_THROW((void)DecodePng(png, 64 * 48));
}

// A default-constructed TRaster is the empty 0 by 0 raster.
TEST(PngEncode, RefusesAnEmptyPicture) { EXPECT_THROW((void)EncodePng(TRaster()), EEncodeError); }

} // namespace
} // namespace fq
