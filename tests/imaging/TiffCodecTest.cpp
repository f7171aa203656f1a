#include "imaging/TiffCodec.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::MagickRead;
using test::MagickWrite;
using test::MaxChannelDifference;
using test::ReadBytes;
using test::TempDir;
using test::TestPattern;

// How ImageMagick sees the first image of a file once its orientation tag is applied.
TRaster MagickUpright(const std::filesystem::path& path) {
  TempDir temp;
  const auto output = temp / "upright.ppm";
  test::Magick({path.string() + "[0]", "-auto-orient", "-background", "white", "-alpha", "remove", "-alpha", "off",
                "-depth", "8", "ppm:" + output.string()});
  return test::ReadPpm(output);
}

// A little-endian, uncompressed grey TIFF in one strip, written byte by byte so that its
// header can claim what the test needs: the declared size, strip length and sample type,
// followed by `pixels` as the strip's actual bytes.
std::vector<std::uint8_t> HandMadeGreyTiff(std::uint32_t width, std::uint32_t height, std::uint32_t declaredStripBytes,
                                           const std::vector<std::uint8_t>& pixels, unsigned bitsPerSample = 8,
                                           unsigned sampleFormat = 1) {
  constexpr int kEntries = 10;
  constexpr std::uint32_t kDataOffset = 8 + 2 + kEntries * 12 + 4;
  std::vector<std::uint8_t> bytes{'I', 'I', 42, 0};
  test::PutLittle32(bytes, 8);
  test::PutLittle16(bytes, kEntries);
  auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
    test::PutLittle16(bytes, tag);
    test::PutLittle16(bytes, type);
    test::PutLittle32(bytes, 1);
    if (type == 3) { // SHORT: the value sits in the first two bytes of the field
      test::PutLittle16(bytes, value);
      test::PutLittle16(bytes, 0);
    } else {
      test::PutLittle32(bytes, value);
    }
  };
  entry(256, 4, width);              // ImageWidth
  entry(257, 4, height);             // ImageLength
  entry(258, 3, bitsPerSample);      // BitsPerSample
  entry(259, 3, 1);                  // Compression: none
  entry(262, 3, 1);                  // Photometric: black is zero
  entry(273, 4, kDataOffset);        // StripOffsets
  entry(277, 3, 1);                  // SamplesPerPixel
  entry(278, 4, height);             // RowsPerStrip
  entry(279, 4, declaredStripBytes); // StripByteCounts
  entry(339, 3, sampleFormat);       // SampleFormat: 1 unsigned, 2 signed, 3 floating point
  test::PutLittle32(bytes, 0);                   // no next directory
  bytes.insert(bytes.end(), pixels.begin(), pixels.end());
  return bytes;
}

void ExpectSameSize(const TRaster& actual, const TRaster& expected) {
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
}

// ---- Files written by ImageMagick -----------------------------------------------------

struct TMagickCase {
  const char* name;
  std::vector<std::string> options;
  bool fewColours;  // the picture is cut to 64 colours first (palette files)
  bool holdsSource; // the file keeps the source pixels exactly: compare with them too
  int tolerance;    // largest difference allowed against ImageMagick's reading
};

void PrintTo(const TMagickCase& c, std::ostream* out) { *out << c.name; }

class TiffMagickFiles : public testing::TestWithParam<TMagickCase> {};

TEST_P(TiffMagickFiles, DecodeAsImageMagickReadsThem) {
  const TMagickCase& c = GetParam();
  // 211 rows: several 64-row bands and a short last one; 173 columns: partial tiles.
  const TRaster source = c.fewColours ? test::FewColours(173, 211) : TestPattern(173, 211);
  TempDir temp;
  const auto path = temp / "in.tif";
  MagickWrite(source, path.string(), c.options);

  const TRaster decoded = DecodeTiff(ReadBytes(path));
  const TRaster witness = MagickRead(path);
  ExpectSameSize(decoded, witness);
  EXPECT_LE(MaxChannelDifference(decoded, witness), c.tolerance)
      << "first pixel: " << test::PixelText(decoded, 0, 0) << " vs " << test::PixelText(witness, 0, 0);
  if (c.holdsSource) {
    EXPECT_TRUE(SamePixels(decoded, source));
  }
}

// Tolerances: 16-bit grey levels (not multiples of 257 here) are narrowed to 8 bits by
// each reader with its own rounding; the JPEG data is decoded by two libjpeg set-ups that may round and
// upsample differently; 16-bit colour maps and CMYK are turned into 8-bit RGB by
// libtiff with truncation and by ImageMagick with rounding; alpha is premultiplied in
// 8 bits by libtiff and composited in floating point by ImageMagick.
INSTANTIATE_TEST_SUITE_P(
    TiffLayouts, TiffMagickFiles,
    testing::Values(
        TMagickCase{"Uncompressed", {"-compress", "None"}, false, true, 0},
        TMagickCase{"Lzw", {"-compress", "LZW"}, false, true, 0},
        TMagickCase{"Deflate", {"-compress", "Zip"}, false, true, 0},
        TMagickCase{"DeflatePredictor", {"-compress", "Zip", "-define", "tiff:predictor=2"}, false, true, 0},
        TMagickCase{"PackBits", {"-compress", "RLE"}, false, true, 0},
        TMagickCase{"Jpeg", {"-compress", "JPEG", "-quality", "90"}, false, false, 3},
        TMagickCase{"JpegShortStrips",
                    {"-compress", "JPEG", "-quality", "90", "-define", "tiff:rows-per-strip=16"},
                    false,
                    false,
                    3},
        TMagickCase{"Tiled", {"-define", "tiff:tile-geometry=64x64"}, false, true, 0},
        TMagickCase{"TiledLzw", {"-compress", "LZW", "-define", "tiff:tile-geometry=32x48"}, false, true, 0},
        TMagickCase{"OneRowStrips", {"-define", "tiff:rows-per-strip=1"}, false, true, 0},
        TMagickCase{"HundredRowStrips", {"-compress", "LZW", "-define", "tiff:rows-per-strip=100"}, false, true, 0},
        TMagickCase{"SeparatePlanes", {"-interlace", "Plane"}, false, true, 0},
        TMagickCase{"Depth16", {"-depth", "16"}, false, true, 0},
        TMagickCase{"Depth16BigEndian", {"-depth", "16", "-endian", "MSB"}, false, true, 0},
        TMagickCase{"BigEndian", {"-endian", "MSB"}, false, true, 0},
        TMagickCase{"Grey", {"-type", "Grayscale"}, false, false, 0},
        TMagickCase{"Grey16", {"-type", "Grayscale", "-depth", "16"}, false, false, 1},
        TMagickCase{"Bilevel", {"-type", "Bilevel"}, false, false, 0},
        TMagickCase{"PaletteExact", {"-type", "Palette"}, true, true, 0},
        TMagickCase{"PaletteReduced", {"-type", "Palette"}, false, false, 1},
        TMagickCase{"Cmyk", {"-colorspace", "CMYK"}, false, false, 2},
        TMagickCase{
            "AlphaOverWhite", {"-alpha", "set", "-channel", "A", "-fx", "i/(w-1)", "+channel"}, false, false, 1},
        TMagickCase{
            "AssociatedAlpha",
            {"-alpha", "set", "-channel", "A", "-fx", "j/(h-1)", "+channel", "-define", "tiff:alpha=associated"},
            false,
            false,
            1}),
    [](const testing::TestParamInfo<TMagickCase>& param) { return std::string(param.param.name); });

TEST(TiffMagickAlpha, TransparentPixelsBecomeWhite) {
  // Left half fully transparent, right half opaque: the composite is not a matter of
  // rounding there.
  const TRaster source = TestPattern(40, 10);
  TempDir temp;
  const auto path = temp / "alpha.tif";
  MagickWrite(source, path.string(), {"-alpha", "set", "-channel", "A", "-fx", "i < w/2 ? 0 : 1", "+channel"});
  const TRaster decoded = DecodeTiff(ReadBytes(path));
  ExpectSameSize(decoded, source);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(test::PixelText(decoded, x, y), x < 20 ? "255,255,255" : test::PixelText(source, x, y))
          << "at " << x << "," << y;
}

TEST(TiffMagickPages, FirstPageOfTwoIsDecoded) {
  const TRaster first = TestPattern(61, 47);
  const TRaster second = test::SolidRaster(30, 20, 10, 20, 30);
  TempDir temp;
  const auto path = temp / "pages.tif";
  test::MagickWriteFrames({&first, &second}, path.string(), {"-compress", "LZW"});
  ASSERT_EQ(test::Magick({path.string(), "-format", "%n ", "info:"}), "2 2 "); // really two pages

  const TRaster decoded = DecodeTiff(ReadBytes(path));
  EXPECT_TRUE(SamePixels(decoded, first));
  EXPECT_TRUE(SamePixels(decoded, MagickRead(path)));
}

class TiffOrientation : public testing::TestWithParam<const char*> {};

TEST_P(TiffOrientation, PictureComesOutUpright) {
  const TRaster source = TestPattern(83, 70); // taller than one band, not square
  TempDir temp;
  const auto path = temp / "oriented.tif";
  MagickWrite(source, path.string(), {"-orient", GetParam(), "-define", "tiff:rows-per-strip=7"});
  const TRaster decoded = DecodeTiff(ReadBytes(path));
  const TRaster witness = MagickUpright(path);
  ExpectSameSize(decoded, witness);
  EXPECT_TRUE(SamePixels(decoded, witness));
}

INSTANTIATE_TEST_SUITE_P(TiffAllEight, TiffOrientation,
                         testing::Values("TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop",
                                         "RightBottom", "LeftBottom"));

TEST(TiffHandMade, GreyStripDecodesToGreyPixels) {
  const TRaster decoded = DecodeTiff(HandMadeGreyTiff(3, 2, 6, {0, 128, 255, 1, 2, 3}));
  ASSERT_EQ(decoded.Width(), 3);
  ASSERT_EQ(decoded.Height(), 2);
  EXPECT_EQ(test::PixelText(decoded, 0, 0), "0,0,0");
  EXPECT_EQ(test::PixelText(decoded, 1, 0), "128,128,128");
  EXPECT_EQ(test::PixelText(decoded, 2, 0), "255,255,255");
  EXPECT_EQ(test::PixelText(decoded, 2, 1), "3,3,3");
}

// ---- Our own files --------------------------------------------------------------------

class TiffRoundTrip : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(TiffRoundTrip, EncodedFileDecodesToTheSamePixels) {
  const auto [width, height] = GetParam();
  const TRaster source = TestPattern(width, height);
  const std::vector<std::uint8_t> bytes = EncodeTiff(source);

  EXPECT_TRUE(SamePixels(DecodeTiff(bytes), source));

  // ImageMagick's resource policy here refuses pictures over 16384 pixels on a side.
  if (width <= 16384) {
    TempDir temp;
    const auto path = temp / "ours.tif";
    test::WriteBytes(path, bytes);
    EXPECT_TRUE(SamePixels(MagickRead(path), source));
    EXPECT_EQ(test::Magick({path.string(), "-format", "%C %[tiff:photometric] %z", "info:"}), "Zip RGB 8");
  }
}

// 300 x 900: rows of 900 bytes give strips of 291 rows, so the file has several;
// 100000 x 2: a row is larger than a strip's budget, so each row is a strip.
INSTANTIATE_TEST_SUITE_P(TiffSizes, TiffRoundTrip,
                         testing::Values(std::pair{1, 1}, std::pair{2, 3}, std::pair{173, 211}, std::pair{300, 900},
                                         std::pair{100000, 2}));

TEST(TiffEncode, EmptyRasterIsRefused) { EXPECT_THROW((void)EncodeTiff(TRaster()), EEncodeError); }

// ---- Damaged and hostile input --------------------------------------------------------

TEST(TiffDecodeErrors, DamagedInputIsRefusedQuietly) {
  TempDir temp;
  const auto path = temp / "good.tif";
  MagickWrite(TestPattern(64, 48), path.string(), {"-compress", "LZW"});
  const std::vector<std::uint8_t> good = ReadBytes(path);

  std::mt19937 random(7);
  std::vector<std::uint8_t> garbage(2000);
  for (auto& b : garbage)
    b = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> wrongSignature = good;
  wrongSignature[0] = 'X';
  wrongSignature[1] = 'Y';

  struct TCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<TCase> cases{
      {"empty", {}},
      {"garbage", garbage},
      {"wrong signature", wrongSignature},
      {"32-bit floating-point samples", HandMadeGreyTiff(2, 1, 8, std::vector<std::uint8_t>(8, 0), 32, 3)},
      {"16-bit floating-point samples", HandMadeGreyTiff(2, 1, 4, std::vector<std::uint8_t>(4, 0), 16, 3)},
      {"signed samples", HandMadeGreyTiff(2, 1, 2, {1, 2}, 8, 2)},
      {"strip runs past the end", HandMadeGreyTiff(16, 16, 256, std::vector<std::uint8_t>(100, 7))},
      {"zero width", HandMadeGreyTiff(0, 4, 4, {1, 2, 3, 4})},
  };
  // ImageMagick writes the strips first and the directory after them: cuts inside the
  // header, the strips and the directory itself.
  const std::size_t directory = good[4] | good[5] << 8 | good[6] << 16 | std::size_t{good[7]} << 24;
  ASSERT_LT(directory + 40, good.size());
  for (std::size_t cut : {std::size_t{4}, std::size_t{8}, directory / 2, directory + 2 + 12 * 3})
    cases.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    try {
      (void)DecodeTiff(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const EDecodeError& e) {
      EXPECT_STRNE(e.what(), "");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(TiffDecodeErrors, SizeOverTheLimitIsRefused) {
  TempDir temp;
  const auto path = temp / "64x64.tif";
  MagickWrite(TestPattern(64, 64), path.string());
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  EXPECT_EQ(DecodeTiff(bytes, 64 * 64).Width(), 64);
  EXPECT_THROW((void)DecodeTiff(bytes, 64 * 64 - 1), EDecodeError);
  // Transposed orientations swap the sides, not the count.
  MagickWrite(TestPattern(64, 64), path.string(), {"-orient", "RightTop"});
  EXPECT_THROW((void)DecodeTiff(ReadBytes(path), 64 * 64 - 1), EDecodeError);
}

TEST(TiffDeathTest, DeclaredHugePictureIsRefusedBeforeAllocating) {
  // 20000 x 20000 would take 1.2 GB; the file has four bytes of picture.
  const std::vector<std::uint8_t> bytes = HandMadeGreyTiff(20000, 20000, 20000u * 20000u, {1, 2, 3, 4});
  test::ExpectDecodeErrorWithoutAllocating([&] { (void)DecodeTiff(bytes, std::int64_t{1} << 20); });
}

} // namespace
} // namespace fq
