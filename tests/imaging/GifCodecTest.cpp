/*
 * Tests the GIF encoder and decoder three ways: hand-built byte streams whose decoded canvas is
 * spelled out pixel by pixel, files written by ImageMagick and compared against how ImageMagick
 * itself shows them, and the encoder's own output read back by both decoders. THandGif describes
 * one single-image file, and Build turns it into a header, screen descriptor, optional comment and
 * graphic control extensions, image descriptor and LZW data from UncompressedLzw. Each test that
 * touches disk works inside its own TempDir. The last group feeds empty, random, truncated and
 * oversized input and expects EDecodeError.
 */
#include "imaging/GifCodec.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::MagickRead;
using test::MagickWrite;
using test::PixelText;
using test::ReadBytes;
using test::TempDir;
using test::TestPattern;

// A picture using exactly `count` distinct colours (count <= 512 and <= width * height).
TRaster DistinctColours(int width, int height, int count) {
  // Pixels cycle through k = 0..count-1 in raster order. Blue is k % 256 and red is k / 256 * 100,
  // so the colours are distinct for every k below 512. For example, k = 44 gives (0, 28, 44) and k
  // = 300 gives (100, 28, 44): they share green but differ in red. All count colours appear only
  // when width * height >= count.
  TRaster raster(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const int k = (x + y * width) % count;
      p[0] = static_cast<std::uint8_t>(k / 256 * 100);
      p[1] = static_cast<std::uint8_t>(k * 53 % 256);
      p[2] = static_cast<std::uint8_t>(k % 256);
    }
  }
  return raster;
}

// Each pixel is packed into one 24-bit key with red in the low byte, and the set removes
// duplicates, so size() is the number of distinct colours.
std::set<std::uint32_t> ColoursOf(const TRaster& raster) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < raster.Height(); ++y) {
    const std::uint8_t* p = raster.Row(y);
    for (int x = 0; x < raster.Width(); ++x, p += 3)
      colours.insert(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16));
  }
  return colours;
}

// Sums absolute per-channel differences over every byte of a's rows and divides by the channel
// count 3 * width * height. b must be at least as large as a.
double MeanChannelError(const TRaster& a, const TRaster& b) {
  double sum = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int i = 0; i < a.Width() * 3; ++i)
      sum += std::abs(int(a.Row(y)[i]) - int(b.Row(y)[i]));
  return sum / (3.0 * a.Width() * a.Height());
}

// How ImageMagick shows the first frame on its logical screen, over white.
TRaster MagickOnScreen(const std::filesystem::path& path) {
  // "[0]" picks the first frame. -flatten composes it onto its logical screen over the white
  // background, so uncovered screen area and transparent pixels become white. -alpha off and
  // -depth 8 give a plain 8-bit PPM for ReadPpm.
  TempDir temp;
  const auto output = temp / "screen.ppm";
  test::Magick({path.string() + "[0]", "-background", "white", "-flatten", "-alpha", "off", "-depth", "8",
                "ppm:" + output.string()});
  return test::ReadPpm(output);
}

// ---- GIF files put together byte by byte ----------------------------------------------

struct TRgb {
  std::uint8_t r, g, b;
};

// The tests fill this by positional aggregate initialization, so the field order is part of its
// contract: reordering fields would silently change every case below. Trailing fields that are
// left out keep their defaults, for example minCodeSize 2 and comment on.
struct THandGif {
  int screenWidth = 0;
  int screenHeight = 0;
  std::vector<TRgb> globalMap; // empty: none; otherwise 2, 4, 8, ... entries
  int transparentIndex = -1;   // a graphic control extension names it when >= 0
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool interlaced = false;
  std::vector<TRgb> localMap;
  std::vector<std::uint8_t> indices; // as stored: by pass when interlaced
  int minCodeSize = 2;
  bool comment = true; // a comment extension before the image, for the decoder to skip
};

// Writes little-endian, low byte first: 300 becomes 0x2C, 0x01.
void Put16(std::vector<std::uint8_t>& bytes, int value) {
  bytes.push_back(static_cast<std::uint8_t>(value));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Finds the smallest field with 2 << field >= entries, because the GIF size field means 2^(field +
// 1) entries. For 4 entries: 2 << 0 = 2 < 4, then 2 << 1 = 4 stops at field 1. For 16 entries it
// gives 3, and 0, 1 or 2 entries give 0.
int TableSizeField(std::size_t entries) {
  int field = 0;
  while ((std::size_t{2} << field) < entries)
    ++field;
  return field;
}

// Writes exactly the given entries, three bytes each, so the map length must equal the power of
// two that TableSizeField declares for it.
void PutMap(std::vector<std::uint8_t>& bytes, const std::vector<TRgb>& map) {
  for (const TRgb& c : map)
    bytes.insert(bytes.end(), {c.r, c.g, c.b});
}

// LZW data that never grows its table: a clear code before every pixel keeps each code
// a literal of minCodeSize + 1 bits, which every decoder must accept.
std::vector<std::uint8_t> UncompressedLzw(const std::vector<std::uint8_t>& indices, int minCodeSize) {
  // The clear code is 2^minCodeSize and end of information is clear + 1. Every index must stay
  // below the clear code, or the decoder would read it as a control code.
  const unsigned clear = 1u << minCodeSize;
  const int codeBits = minCodeSize + 1;
  std::vector<std::uint8_t> packed;
  std::uint32_t accumulator = 0;
  int filled = 0;
  // Packs codes least significant bit first. The accumulator never holds more than 7 leftover bits
  // plus one code, so 32 bits are enough. With minCodeSize 2, clear 4 then index 1 gives 4 | 1 <<
  // 3 = 12 with 6 bits filled, and no byte is emitted yet.
  auto put = [&](unsigned code) {
    accumulator |= code << filled;
    filled += codeBits;
    while (filled >= 8) {
      packed.push_back(static_cast<std::uint8_t>(accumulator));
      accumulator >>= 8;
      filled -= 8;
    }
  };
  for (std::uint8_t index : indices) {
    put(clear);
    put(index);
  }
  put(clear + 1); // end of information
  // The last partial byte is flushed with its unused high bits left zero.
  if (filled > 0)
    packed.push_back(static_cast<std::uint8_t>(accumulator));

  // The data starts with the minimum code size, then sub-blocks of at most 255 bytes each preceded
  // by its length, and ends with a zero-length block. For example, 600 packed bytes become blocks
  // of 255, 255 and 90, then 0.
  std::vector<std::uint8_t> blocks{static_cast<std::uint8_t>(minCodeSize)};
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, packed.size() - at);
    blocks.push_back(static_cast<std::uint8_t>(length));
    blocks.insert(blocks.end(), packed.begin() + static_cast<std::ptrdiff_t>(at),
                  packed.begin() + static_cast<std::ptrdiff_t>(at + length));
  }
  blocks.push_back(0);
  return blocks;
}

std::vector<std::uint8_t> Build(const THandGif& gif) {
  std::vector<std::uint8_t> bytes{'G', 'I', 'F', '8', '9', 'a'};
  Put16(bytes, gif.screenWidth);
  Put16(bytes, gif.screenHeight);
  // The screen's packed byte sets the global-table flag 0x80 and the size field in its low three
  // bits only when a global map exists.
  bytes.push_back(static_cast<std::uint8_t>(
      0x70 | (gif.globalMap.empty() ? 0 : 0x80 | TableSizeField(gif.globalMap.size())))); // 8-bit colour resolution
  bytes.insert(bytes.end(), {0, 0}); // background colour, pixel shape
  PutMap(bytes, gif.globalMap);
  // One comment extension with a single 2-byte sub-block and its terminator.
  if (gif.comment)
    bytes.insert(bytes.end(), {0x21, 0xFE, 2, 'h', 'i', 0});
  if (gif.transparentIndex >= 0)
    bytes.insert(bytes.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<std::uint8_t>(gif.transparentIndex), 0});
  bytes.push_back(0x2C);
  Put16(bytes, gif.left);
  Put16(bytes, gif.top);
  Put16(bytes, gif.width);
  Put16(bytes, gif.height);
  // The image's packed byte sets 0x80 plus the size field for a local map, and 0x40 when the
  // indices are stored by interlace pass.
  bytes.push_back(static_cast<std::uint8_t>((gif.localMap.empty() ? 0 : 0x80 | TableSizeField(gif.localMap.size())) |
                                            (gif.interlaced ? 0x40 : 0)));
  PutMap(bytes, gif.localMap);
  const std::vector<std::uint8_t> data = UncompressedLzw(gif.indices, gif.minCodeSize);
  bytes.insert(bytes.end(), data.begin(), data.end());
  // The trailer follows right after the image data, so each built file holds exactly one image.
  bytes.push_back(0x3B);
  return bytes;
}

constexpr TRgb kRed{255, 0, 0};
constexpr TRgb kGreen{0, 255, 0};
constexpr TRgb kBlue{0, 0, 255};
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kYellow{255, 255, 0};

// Pixel texts, one letter each, so that the expected canvases below read as pictures.
const std::string R = "255,0,0";
const std::string G = "0,255,0";
const std::string B = "0,0,255";
const std::string W = "255,255,255";
const std::string Y = "255,255,0";
const std::string K = "0,0,0";

// width and height are the expected decoded canvas, which may be larger than the declared screen.
struct THandCase {
  const char* name;
  THandGif gif;
  int width;
  int height;
  std::vector<std::string> pixels; // row by row, as PixelText gives them
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const THandCase& c, std::ostream* out) { *out << c.name; }

THandGif Interlaced10Rows() {
  THandGif gif;
  gif.screenWidth = 1;
  gif.screenHeight = 10;
  gif.width = 1;
  gif.height = 10;
  gif.interlaced = true;
  // Indices reach 9, so minCodeSize must be 4. With 2, the clear code would be 4 and index 4 would
  // be read as a clear.
  gif.minCodeSize = 4;
  for (int i = 0; i < 16; ++i)
    gif.globalMap.push_back({static_cast<std::uint8_t>(i * 10), 0, 0});
  // Row y has colour y; the passes store rows 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9.
  gif.indices = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  return gif;
}

// Row y has global map entry y, whose red is y * 10.
std::vector<std::string> Interlaced10RowsExpected() {
  std::vector<std::string> rows;
  for (int y = 0; y < 10; ++y)
    rows.push_back(std::to_string(y * 10) + ",0,0");
  return rows;
}

class GifHandMade : public testing::TestWithParam<THandCase> {};

// The size asserts come first so that indexing into c.pixels stays in range.
TEST_P(GifHandMade, DecodesToTheCanvas) {
  const THandCase& c = GetParam();
  const TRaster decoded = DecodeGif(Build(c.gif));
  ASSERT_EQ(decoded.Width(), c.width);
  ASSERT_EQ(decoded.Height(), c.height);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(PixelText(decoded, x, y), c.pixels[static_cast<std::size_t>(y * c.width + x)])
          << "at " << x << "," << y;
}

// IndexBeyondMapIsBlack reads indices 2 and 3 against a two-entry map as black. TransparentIsWhite
// makes index 1 transparent, so green becomes white. FrameInsideScreen puts a 2 x 1 frame at (1,1)
// on a 4 x 3 screen and leaves the rest white. FrameGrowsTheCanvas puts a 3 x 2 frame at (1,1),
// which reaches x = 4 and y = 3, so a 2 x 2 screen becomes a 4 x 3 canvas.
INSTANTIATE_TEST_SUITE_P(
    GifCases, GifHandMade,
    testing::Values(
        THandCase{"Plain",
                  {3, 2, {kRed, kGreen, kBlue, kWhite}, -1, 0, 0, 3, 2, false, {}, {0, 1, 2, 3, 2, 1}},
                  3,
                  2,
                  {R, G, B, W, B, G}},
        THandCase{
            "LocalMapWins", {2, 1, {kRed, kGreen}, -1, 0, 0, 2, 1, false, {kBlue, kYellow}, {0, 1}}, 2, 1, {B, Y}},
        THandCase{"IndexBeyondMapIsBlack",
                  {4, 1, {kRed, kGreen}, -1, 0, 0, 4, 1, false, {}, {0, 1, 2, 3}},
                  4,
                  1,
                  {R, G, K, K}},
        THandCase{"TransparentIsWhite",
                  {3, 1, {kRed, kGreen, kBlue, kWhite}, 1, 0, 0, 3, 1, false, {}, {0, 1, 2}},
                  3,
                  1,
                  {R, W, B}},
        THandCase{"FrameInsideScreen",
                  {4, 3, {kRed, kGreen, kBlue, kWhite}, -1, 1, 1, 2, 1, false, {}, {0, 2}},
                  4,
                  3,
                  {W, W, W, W, W, R, B, W, W, W, W, W}},
        THandCase{"FrameGrowsTheCanvas",
                  {2, 2, {kRed, kGreen, kBlue, kWhite}, -1, 1, 1, 3, 2, false, {}, {0, 1, 2, 2, 1, 0}},
                  4,
                  3,
                  {W, W, W, W, W, R, G, B, W, B, G, R}},
        THandCase{"Interlaced", Interlaced10Rows(), 1, 10, Interlaced10RowsExpected()}),
    [](const testing::TestParamInfo<THandCase>& param) { return std::string(param.param.name); });

TEST(GifHandMadeWitness, ImageMagickReadsTheHandMadeFileAlike) {
  // Guards the byte builder above: an outside decoder agrees with what it is meant to say.
  // No comment: ImageMagick would copy it into the PPM, which the reader does not take.
  THandGif gif{3, 2, {kRed, kGreen, kBlue, kWhite}, -1, 0, 0, 3, 2, false, {}, {0, 1, 2, 3, 2, 1}, 2, false};
  // comment is cleared for the same reason as in the plain file.
  THandGif interlaced = Interlaced10Rows();
  interlaced.comment = false;
  TempDir temp;
  const auto path = temp / "hand.gif";
  test::WriteBytes(path, Build(gif));
  const TRaster witness = MagickRead(path);
  ASSERT_EQ(witness.Width(), 3);
  EXPECT_EQ(PixelText(witness, 0, 0), R);
  EXPECT_EQ(PixelText(witness, 2, 0), B);
  EXPECT_EQ(PixelText(witness, 0, 1), W);
  // This compares the whole raster, not just the three sampled pixels above.
  EXPECT_TRUE(SamePixels(DecodeGif(Build(gif)), witness));
  // The interlaced one too.
  test::WriteBytes(path, Build(interlaced));
  EXPECT_TRUE(SamePixels(DecodeGif(Build(interlaced)), MagickRead(path)));
}

// ---- Files written by ImageMagick -----------------------------------------------------

struct TMagickCase {
  const char* name;
  // Extra ImageMagick command-line options used when writing the source.
  std::vector<std::string> options;
  bool fewColours;  // the source fits a GIF palette
  bool holdsSource; // the file keeps the source pixels exactly
};

void PrintTo(const TMagickCase& c, std::ostream* out) { *out << c.name; }

class GifMagickFiles : public testing::TestWithParam<TMagickCase> {};

TEST_P(GifMagickFiles, DecodeAsImageMagickShowsThem) {
  const TMagickCase& c = GetParam();
  const TRaster source = c.fewColours ? test::FewColours(91, 37) : TestPattern(91, 37); // 37 rows: every pass uneven
  TempDir temp;
  const auto path = temp / "in.gif";
  MagickWrite(source, path.string(), c.options);

  const TRaster decoded = DecodeGif(ReadBytes(path));
  // The witness is taken through MagickOnScreen, so screen size, frame offset and the white
  // background are part of the comparison.
  const TRaster witness = MagickOnScreen(path);
  ASSERT_EQ(decoded.Width(), witness.Width());
  ASSERT_EQ(decoded.Height(), witness.Height());
  EXPECT_TRUE(SamePixels(decoded, witness));
  // Only some cases hold the source. Frames on a larger screen gain a white border, and
  // ImageMagick quantizes a many-coloured source.
  if (c.holdsSource) {
    EXPECT_TRUE(SamePixels(decoded, source));
  }
}

// The 91 x 37 frame fits both screens: 7 + 91 = 98 <= 120 and 5 + 37 = 42 <= 50; 3 + 91 = 94 <=
// 100 and 11 + 37 = 48 <= 60.
INSTANTIATE_TEST_SUITE_P(
    GifLayouts, GifMagickFiles,
    testing::Values(TMagickCase{"Palette", {}, true, true},
                    TMagickCase{"Interlaced", {"-interlace", "GIF"}, true, true},
                    TMagickCase{"ReducedByImageMagick", {}, false, false},
                    TMagickCase{"FrameOnLargerScreen", {"-page", "120x50+7+5"}, true, false},
                    TMagickCase{
                        "InterlacedFrameOnLargerScreen", {"-interlace", "GIF", "-page", "100x60+3+11"}, true, false}),
    [](const testing::TestParamInfo<TMagickCase>& param) { return std::string(param.param.name); });

TEST(GifMagickTransparency, TransparentColourBecomesWhite) {
  const TRaster source = test::FewColours(40, 30);
  // The colour of the top-left pixel is made transparent, so at least that pixel must turn white.
  const std::string clear = PixelText(source, 0, 0);
  TempDir temp;
  const auto path = temp / "clear.gif";
  MagickWrite(source, path.string(), {"-transparent", "rgb(" + clear + ")"});

  const TRaster decoded = DecodeGif(ReadBytes(path));
  ASSERT_EQ(decoded.Width(), 40);
  ASSERT_EQ(decoded.Height(), 30);
  int whitened = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool wasClear = PixelText(source, x, y) == clear;
      whitened += wasClear;
      // Every pixel of the transparent colour must decode to white, and every other pixel must be
      // left exactly as in the source.
      ASSERT_EQ(PixelText(decoded, x, y), wasClear ? W : PixelText(source, x, y)) << "at " << x << "," << y;
    }
  EXPECT_GT(whitened, 0);
  EXPECT_TRUE(SamePixels(decoded, MagickOnScreen(path)));
}

TEST(GifMagickAnimation, FirstFrameIsDecoded) {
  const TRaster first = test::FewColours(50, 20);
  const TRaster second = test::SolidRaster(50, 20, 0, 0, 255);
  TempDir temp;
  const auto path = temp / "anim.gif";
  test::MagickWriteFrames({&first, &second}, path.string(), {"-loop", "0"});
  // "%n " prints the frame count once per frame, so two frames yield "2 2 ".
  ASSERT_EQ(test::Magick({path.string(), "-format", "%n ", "info:"}), "2 2 "); // really two frames

  const TRaster decoded = DecodeGif(ReadBytes(path));
  // The second frame is solid blue and differs from the first, so decoding it instead would fail
  // this check.
  EXPECT_TRUE(SamePixels(decoded, first));
}

// ---- Our own files --------------------------------------------------------------------

class GifRoundTrip : public testing::TestWithParam<int> {};

// The counts sit on both sides of powers of two (2, 128, 256) to test how the table size is
// chosen.
TEST_P(GifRoundTrip, FewColoursAreKeptExactly) {
  const int count = GetParam();
  const TRaster source = DistinctColours(40, 30, count);
  ASSERT_EQ(ColoursOf(source).size(), static_cast<std::size_t>(count));
  const std::vector<std::uint8_t> bytes = EncodeGif(source);

  EXPECT_TRUE(SamePixels(DecodeGif(bytes), source));
  TempDir temp;
  const auto path = temp / "ours.gif";
  test::WriteBytes(path, bytes);
  EXPECT_TRUE(SamePixels(MagickRead(path), source));

  ASSERT_GE(bytes.size(), 13u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  // The global table holds the smallest power of two entries (at least 2) that fits.
  ASSERT_TRUE(bytes[10] & 0x80);
  // Byte 10 is the screen packed byte, after the 6-byte signature and two 16-bit sizes. Its low
  // three bits give 2 << field entries.
  const int entries = 2 << (bytes[10] & 7);
  EXPECT_GE(entries, count);
  // The table must be the smallest that fits. For 129 colours only 256 entries pass, since 128 / 2
  // = 64 < 129 but 128 < 129. For 1 colour the minimum of 2 is accepted.
  EXPECT_TRUE(entries == 2 || entries / 2 < count) << entries << " entries for " << count << " colours";
}

INSTANTIATE_TEST_SUITE_P(GifColourCounts, GifRoundTrip, testing::Values(1, 2, 3, 17, 128, 129, 256));

class GifReduced : public testing::TestWithParam<int> {};

TEST_P(GifReduced, ManyColoursAreReducedToAFaithfulPalette) {
  // 0: the test pattern (thousands of colours); otherwise that many distinct colours.
  const int count = GetParam();
  // 200 * 150 = 30000 pixels, enough for every colour count tried.
  const TRaster source = count == 0 ? TestPattern(200, 150) : DistinctColours(200, 150, count);
  ASSERT_GT(ColoursOf(source).size(), 256u);
  const std::vector<std::uint8_t> bytes = EncodeGif(source);

  const TRaster decoded = DecodeGif(bytes);
  ASSERT_EQ(decoded.Width(), 200);
  ASSERT_EQ(decoded.Height(), 150);
  EXPECT_LE(ColoursOf(decoded).size(), 256u);
  TempDir temp;
  const auto path = temp / "ours.gif";
  test::WriteBytes(path, bytes);
  // ImageMagick must see the same reduced picture as this decoder, not merely something close to
  // the source.
  EXPECT_TRUE(SamePixels(MagickRead(path), decoded));
  // 256 colours chosen for two smooth ramps and a two-level checkerboard (or for a
  // few hundred scattered colours) stay within a few levels of 255 on average.
  EXPECT_LT(MeanChannelError(decoded, source), 6.0);
}

INSTANTIATE_TEST_SUITE_P(GifColourCounts, GifReduced, testing::Values(0, 257, 400));

TEST(GifEncode, SidesUpTo65535AreAccepted) {
  // 65535 is the largest value the 16-bit size fields hold.
  const TRaster wide = DistinctColours(65535, 1, 2);
  EXPECT_TRUE(SamePixels(DecodeGif(EncodeGif(wide)), wide));
  const TRaster tall = DistinctColours(1, 65535, 3);
  EXPECT_TRUE(SamePixels(DecodeGif(EncodeGif(tall)), tall));
}

TEST(GifEncode, EmptyOrOversizedRasterIsRefused) {
  EXPECT_THROW((void)EncodeGif(TRaster()), EEncodeError);
  // One pixel more on either side no longer fits a 16-bit field, so encoding must throw.
  EXPECT_THROW((void)EncodeGif(test::SolidRaster(65536, 1, 1, 2, 3)), EEncodeError);
  EXPECT_THROW((void)EncodeGif(test::SolidRaster(1, 65536, 1, 2, 3)), EEncodeError);
}

// ---- Damaged and hostile input --------------------------------------------------------

TEST(GifDecodeErrors, DamagedInputIsRefused) {
  TempDir temp;
  const auto path = temp / "good.gif";
  MagickWrite(test::FewColours(64, 48), path.string());
  const std::vector<std::uint8_t> good = ReadBytes(path);

  // A fixed seed keeps the garbage the same on every run.
  std::mt19937 random(11);
  std::vector<std::uint8_t> garbage(2000);
  for (auto& b : garbage)
    b = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> wrongSignature = good;
  wrongSignature[0] = 'P';
  wrongSignature[1] = 'N';
  wrongSignature[2] = 'G';
  THandGif noMap{3, 1, {}, -1, 0, 0, 3, 1, false, {}, {0, 1, 0}};
  // A valid signature and a 1 x 1 screen with no table, followed straight by the trailer, with no
  // image descriptor.
  const std::vector<std::uint8_t> noImage{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B};

  struct TCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<TCase> cases{
      {"empty", {}},
      {"garbage", garbage},
      {"wrong signature", wrongSignature},
      {"no colour table", Build(noMap)},
      {"no image", noImage},
  };
  // Cuts in the header, the screen descriptor, the colour table, the picture data and
  // just before the last data block ends. Only the trailer after it is optional.
  for (std::size_t cut : {std::size_t{3}, std::size_t{8}, std::size_t{20}, good.size() / 2, good.size() - 2})
    cases.push_back({"cut at " + std::to_string(cut), {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)}});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)DecodeGif(c.bytes);
      ADD_FAILURE() << "no error";
    } catch (const EDecodeError& e) {
      // Each refusal must also carry a non-empty message.
      EXPECT_STRNE(e.what(), "");
    }
  }
}

TEST(GifDecodeErrors, SizeOverTheLimitIsRefused) {
  THandGif gif{64, 64, {kRed, kGreen}, -1, 0, 0, 1, 1, false, {}, {1}};
  // The second argument is a pixel limit that applies to the canvas (64 x 64 here), not to the
  // one-pixel frame. A limit one smaller must throw.
  EXPECT_EQ(DecodeGif(Build(gif), 64 * 64).Width(), 64);
  EXPECT_THROW((void)DecodeGif(Build(gif), 64 * 64 - 1), EDecodeError);
  // A frame that grows the canvas counts with its grown size.
  gif.left = 10;
  gif.width = 60; // canvas 70 x 64
  gif.indices.assign(60, 0);
  EXPECT_THROW((void)DecodeGif(Build(gif), 64 * 64), EDecodeError);
  EXPECT_EQ(DecodeGif(Build(gif), 70 * 64).Width(), 70);
}

TEST(GifDeathTest, DeclaredHugeScreenIsRefusedBeforeAllocating) {
  // A 20000 x 20000 screen would take 1.2 GB; the file holds one pixel.
  const std::vector<std::uint8_t> bytes = Build({20000, 20000, {kRed, kGreen}, -1, 0, 0, 1, 1, false, {}, {1}});
  // The limit is 2^20 = 1,048,576 pixels against 400,000,000 declared, so the decoder must throw
  // before it allocates the screen.
  test::ExpectDecodeErrorWithoutAllocating([&] { (void)DecodeGif(bytes, std::int64_t{1} << 20); });
}

} // namespace
} // namespace fq
