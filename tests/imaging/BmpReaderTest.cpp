#include "imaging/BmpReader.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace fq {
namespace {

using TBytes = std::vector<std::uint8_t>;

// ---------------------------------------------------------------------------------------
// A small builder for bitmap files laid out by hand, for what ImageMagick cannot be asked
// to write. Colours are written 0xRRGGBB throughout; the builder puts them in the file's
// blue, green, red order.

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kAlphaBitFields = 6;

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A Windows bitmap header of headerSize bytes (40, 52, 56, 64, 108 or 124). Headers of
// 52 bytes and more carry the masks (red, green, blue, then alpha from 56 on); the rest
// of a longer header is zero.
TBytes InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression = kRgb,
                  std::uint32_t colorsUsed = 0, std::uint32_t headerSize = 40,
                  std::vector<std::uint32_t> masks = {}) {
  TBytes out;
  test::PutLittle32(out, headerSize);
  test::PutLittle32(out, static_cast<std::uint32_t>(width));
  test::PutLittle32(out, static_cast<std::uint32_t>(height));
  test::PutLittle16(out, 1); // planes
  test::PutLittle16(out, bits);
  test::PutLittle32(out, compression);
  test::PutLittle32(out, 0);    // image size, which readers may not rely on
  test::PutLittle32(out, 2835); // 72 dpi in pixels per metre
  test::PutLittle32(out, 2835);
  test::PutLittle32(out, colorsUsed);
  test::PutLittle32(out, 0); // important colours
  for (std::uint32_t mask : masks)
    if (out.size() < headerSize)
      test::PutLittle32(out, mask);
  out.resize(headerSize, 0);
  return out;
}

// The OS/2 1.x header: 16-bit sizes, always bottom-up, no compression.
TBytes CoreHeader(std::uint16_t width, std::uint16_t height, std::uint16_t bits) {
  TBytes out;
  test::PutLittle32(out, 12);
  test::PutLittle16(out, width);
  test::PutLittle16(out, height);
  test::PutLittle16(out, 1);
  test::PutLittle16(out, bits);
  return out;
}

TBytes Masks(std::initializer_list<std::uint32_t> masks) {
  TBytes out;
  for (std::uint32_t mask : masks)
    test::PutLittle32(out, mask);
  return out;
}

// Palette entries of four bytes (Windows) or three (OS/2 1.x).
TBytes Palette(std::initializer_list<std::uint32_t> colours, bool core = false) {
  TBytes out;
  for (std::uint32_t rgb : colours) {
    out.push_back(static_cast<std::uint8_t>(rgb));
    out.push_back(static_cast<std::uint8_t>(rgb >> 8));
    out.push_back(static_cast<std::uint8_t>(rgb >> 16));
    if (!core)
      out.push_back(0);
  }
  return out;
}

// Pixels of a 24-bit row: blue, green, red each.
TBytes Bgr(std::initializer_list<std::uint32_t> colours) {
  TBytes out;
  for (std::uint32_t rgb : colours) {
    out.push_back(static_cast<std::uint8_t>(rgb));
    out.push_back(static_cast<std::uint8_t>(rgb >> 8));
    out.push_back(static_cast<std::uint8_t>(rgb >> 16));
  }
  return out;
}

TBytes Words16(std::initializer_list<std::uint32_t> values) {
  TBytes out;
  for (std::uint32_t value : values)
    test::PutLittle16(out, value);
  return out;
}

TBytes Words32(std::initializer_list<std::uint32_t> values) { return Masks(values); }

// The file: the 14-byte file header, then everything before the pixels (header, masks,
// palette), then the pixels, which start right after.
TBytes BmpFile(const TBytes& beforePixels, const TBytes& pixels) {
  TBytes out{'B', 'M'};
  test::PutLittle32(out, static_cast<std::uint32_t>(14 + beforePixels.size() + pixels.size()));
  test::PutLittle32(out, 0);
  test::PutLittle32(out, static_cast<std::uint32_t>(14 + beforePixels.size()));
  out.insert(out.end(), beforePixels.begin(), beforePixels.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

void SetU32(TBytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU16(const TBytes& bytes, std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); }

std::uint32_t GetU32(const TBytes& bytes, std::size_t at) { return GetU16(bytes, at) | (GetU16(bytes, at + 2) << 16); }

std::uint32_t RgbAt(const TRaster& raster, int x, int y) {
  const std::uint8_t* p = raster.Row(y) + 3 * x;
  return (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
}

// ---------------------------------------------------------------------------------------
// Files laid out by hand, with the pixels the format's definition gives for them (rows
// listed top first).

struct TBuiltCase {
  std::string name;
  TBytes file;
  int width;
  int height;
  std::vector<std::uint32_t> pixels;
};

// Scaling a mask's value v of n bits to 8 bits is round(v * 255 / (2^n - 1)):
// 16 of 31 -> 131.6 -> 132 (0x84); 32 of 63 -> 129.5 -> 130 (0x82); 512 of 1023 -> 127.6 -> 128.
// Over white with alpha a: c * a / 255 + 255 * (1 - a / 255): colour 100 at alpha 51 (0.2)
// -> 20 + 204 = 224 (0xE0); colour 0 at alpha 128 -> 127 (0x7F).
std::vector<TBuiltCase> BuiltCases() {
  // Sixteen colours for the palette cases; indices 7 to 15 are grey.
  const auto palette16 = {kBlack, kRed,     kGreen,   kBlue,    0xFFFF00u, 0x00FFFFu, 0xFF00FFu, 0x808080u,
                          0x808080u, 0x808080u, 0x808080u, 0x808080u, 0x808080u, 0x808080u, 0x808080u, 0x808080u};
  const std::uint32_t c16 = 0x848484;
  const std::uint32_t w = kWhite;
  return {
      {"TopDown24", BmpFile(InfoHeader(2, -2, 24), Join({Bgr({kRed, kGreen}), {0, 0}, Bgr({kBlue, kWhite}), {0, 0}})),
       2, 2, {kRed, kGreen, kBlue, kWhite}},
      // Rows of one pixel take 3 bytes and one of padding (filled with junk here).
      {"BottomUp24Padded", BmpFile(InfoHeader(1, 3, 24), Join({Bgr({kRed}), {0xEE}, Bgr({kGreen}), {0xEE},
                                                               Bgr({kBlue}), {0xEE}})),
       1, 3, {kBlue, kGreen, kRed}},
      // Some writers leave out the padding of the last row in the file.
      {"LastRowPaddingMissing", BmpFile(InfoHeader(1, 2, 24), Join({Bgr({kRed}), {0}, Bgr({kBlue})})), 1, 2,
       {kBlue, kRed}},
      // 16 bits without bit fields are x-5-5-5; the top bit means nothing.
      {"Bits16Default555", BmpFile(InfoHeader(6, 1, 16), Words16({0x7C00, 0x03E0, 0x001F, 0x4210, 0x7FFF, 0x8000})),
       6, 1, {kRed, kGreen, kBlue, c16, kWhite, kBlack}},
      {"Bits16Mask565AfterInfoHeader",
       BmpFile(Join({InfoHeader(4, 1, 16, kBitFields), Masks({0xF800, 0x07E0, 0x001F})}),
               Words16({0xF800, 0x07E0, 0x001F, 0x8410})),
       4, 1, {kRed, kGreen, kBlue, 0x848284}},
      {"Bits16Mask565InV2Header",
       BmpFile(InfoHeader(4, 1, 16, kBitFields, 0, 52, {0xF800, 0x07E0, 0x001F}),
               Words16({0xF800, 0x07E0, 0x001F, 0x8410})),
       4, 1, {kRed, kGreen, kBlue, 0x848284}},
      // A V3 header names an alpha bit: clear is transparent (white), set is opaque.
      {"Bits16Alpha1555InV3Header",
       BmpFile(InfoHeader(2, 1, 16, kBitFields, 0, 56, {0x7C00, 0x03E0, 0x001F, 0x8000}), Words16({0x7C00, 0xFC00})),
       2, 1, {kWhite, kRed}},
      {"Bits32RgbIgnoresFourthByte", BmpFile(InfoHeader(2, 1, 32), {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x00}),
       2, 1, {0x302010, 0x605040}},
      {"Bits32BitFieldsWithoutAlphaIgnoreFourthByte",
       BmpFile(Join({InfoHeader(2, 1, 32, kBitFields), Masks({0xFF0000, 0xFF00, 0xFF})}),
               {0x10, 0x20, 0x30, 0x00, 0x40, 0x50, 0x60, 0x80}),
       2, 1, {0x302010, 0x605040}},
      {"Bits32AlphaInV5HeaderOverWhite",
       BmpFile(InfoHeader(4, 1, 32, kBitFields, 0, 124, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
               Words32({0xFFFF0000, 0x00123456, 0x33646464, 0x80000000})),
       4, 1, {kRed, kWhite, 0xE0E0E0, 0x7F7F7F}},
      // Alpha bit fields after a plain header take four masks; here the layout is R G B A
      // from the top byte down.
      {"Bits32AlphaBitFieldsAfterInfoHeader",
       BmpFile(Join({InfoHeader(2, 1, 32, kAlphaBitFields), Masks({0xFF000000, 0xFF0000, 0xFF00, 0xFF})}),
               Words32({0x0000FFFF, 0xFFFFFF00})),
       2, 1, {kBlue, kWhite}},
      // Ten bits a channel; the top two bits are not in any mask.
      {"Bits32TenBitMasksInV4Header",
       BmpFile(InfoHeader(2, 1, 32, kBitFields, 0, 108, {0x3FF00000, 0x000FFC00, 0x000003FF, 0}),
               Words32({0xC0000000 | (1023u << 20) | (512u << 10), 1023})),
       2, 1, {0xFF8000, kBlue}},
      // Two colours declared; index 5 is beyond them and shows black. Row of 3 bytes + 1 pad.
      {"Bits8IndexBeyondPaletteIsBlack",
       BmpFile(Join({InfoHeader(3, 1, 8, kRgb, 2), Palette({0x112233, 0x445566})}), {0, 1, 5, 0}), 3, 1,
       {0x112233, 0x445566, kBlack}},
      // The core header's palette has three-byte entries. Rows of 3 nibbles fill 2 bytes + 2 pad.
      {"Bits4CoreHeader", BmpFile(Join({CoreHeader(3, 2, 4), Palette(palette16, true)}), {0x12, 0x3F, 0, 0, 0x45, 0x60, 0, 0}),
       3, 2, {0xFFFF00, 0x00FFFF, 0xFF00FF, kRed, kGreen, kBlue}},
      // Nine pixels of one bit: the second byte's low bits are padding (set here to junk).
      {"Bits1CoreHeaderNineWide",
       BmpFile(Join({CoreHeader(9, 1, 1), Palette({kBlack, kWhite}, true)}), {0b10110001, 0b11111111, 0, 0}), 9, 1,
       {w, kBlack, w, w, kBlack, kBlack, kBlack, w, w}},
      {"Bits1InfoHeaderTwoColours",
       BmpFile(Join({InfoHeader(3, 2, 1), Palette({kBlue, 0xFFFF00})}), {0b01000000, 0, 0, 0, 0b10100000, 0, 0, 0}), 3, 2,
       {0xFFFF00, kBlue, 0xFFFF00, kBlue, 0xFFFF00, kBlue}},
      {"Os2Header64Bits8",
       BmpFile(Join({InfoHeader(2, 1, 8, kRgb, 3, 64), Palette({kRed, kGreen, kBlue})}), {2, 0, 0, 0}), 2, 1,
       {kBlue, kRed}},
      // The short OS/2 2.x header ends after the bit count.
      {"Os2Header16Bits24", BmpFile(InfoHeader(1, 1, 24, kRgb, 0, 16), Join({Bgr({kGreen}), {0}})), 1, 1, {kGreen}},
      // RLE8, 6 x 4, rows from the bottom:
      //   y0: run 3 x [1], absolute [2 3 2] + pad, end of line        -> 1 1 1 2 3 2
      //   y1: run 8 x [3], clipped at the row's end, end of line        -> 3 3 3 3 3 3
      //   y2: run 1 x [2], delta (+2, +1) to x = 3 on y3               -> 2 . . . . .
      //   y3: run 2 x [1], absolute of 5 [1 2 3 1 2] clipped to one, end of bitmap
      //                                                                 -> . . . 1 1 1
      {"Rle8RunsDeltaAbsoluteClipping",
       BmpFile(Join({InfoHeader(6, 4, 8, kRle8, 4), Palette({kBlack, kRed, kGreen, kBlue})}),
               {3, 1, 0, 3, 2, 3, 2, 0, 0, 0,  //
                8, 3, 0, 0,                    //
                1, 2, 0, 2, 2, 1,              //
                2, 1, 0, 5, 1, 2, 3, 1, 2, 0,  //
                0, 1}),
       6, 4, {w, w, w, kRed, kRed, kRed,  //
              kGreen, w, w, w, w, w,      //
              kBlue, kBlue, kBlue, kBlue, kBlue, kBlue,  //
              kRed, kRed, kRed, kGreen, kBlue, kGreen}},
      // RLE4, 7 x 2:
      //   y0: run of 5 alternating [1 2], absolute of 3 nibbles [3 3 1] (2 bytes, no pad),
      //       the third past the row's end; end of line                -> 1 2 1 2 1 3 3
      //   y1: delta (+2, 0), absolute of 5 nibbles [1 2 3 1 2] (3 bytes + pad), end of bitmap
      //                                                                 -> . . 1 2 3 1 2
      {"Rle4RunsDeltaAbsoluteClipping",
       BmpFile(Join({InfoHeader(7, 2, 4, kRle4), Palette(palette16)}),
               {5, 0x12, 0, 3, 0x33, 0x10, 0, 0,  //
                0, 2, 2, 0, 0, 5, 0x12, 0x31, 0x20, 0, 0, 1}),
       7, 2, {w, w, kRed, kGreen, kBlue, kRed, kGreen,  //
              kRed, kGreen, kRed, kGreen, kRed, kBlue, kBlue}},
      // A delta off the top ends the picture; what it skipped stays white.
      {"Rle8DeltaPastTop",
       BmpFile(Join({InfoHeader(2, 2, 8, kRle8, 2), Palette({kBlack, kRed})}), {1, 1, 0, 2, 0xFF, 0xFF}), 2, 2,
       {w, w, kRed, w}},
      // An end of line after the top row finishes the picture without an end-of-bitmap code.
      {"Rle8EndOfLineOnTopRowEnds",
       BmpFile(Join({InfoHeader(2, 1, 8, kRle8, 2), Palette({kBlack, kRed})}), {2, 1, 0, 0}), 2, 1, {kRed, kRed}},
  };
}

void PrintTo(const TBuiltCase& c, std::ostream* out) { *out << c.name; }

class BmpBuilt : public testing::TestWithParam<TBuiltCase> {};

TEST_P(BmpBuilt, DecodesToFormatDefinedPixels) {
  const TBuiltCase& c = GetParam();
  const TRaster raster = DecodeBmp(c.file);
  ASSERT_EQ(raster.Width(), c.width);
  ASSERT_EQ(raster.Height(), c.height);
  ASSERT_EQ(c.pixels.size(), static_cast<std::size_t>(c.width) * c.height) << "the case itself is malformed";
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      EXPECT_EQ(RgbAt(raster, x, y), c.pixels[static_cast<std::size_t>(y) * c.width + x])
          << "at (" << x << ", " << y << ") got " << test::PixelText(raster, x, y);
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpBuilt, testing::ValuesIn(BuiltCases()),
                         [](const testing::TestParamInfo<TBuiltCase>& caseInfo) { return caseInfo.param.name; });

// ---------------------------------------------------------------------------------------
// Damaged, unsupported and oversized files.

struct TErrorCase {
  std::string name;
  TBytes file;
  std::string textPart; // a piece of the message that says what is wrong
  std::int64_t maxPixels = kMaxRasterPixels;
};

TBytes Prefix(const TBytes& bytes, std::size_t size) {
  return TBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
}

TBytes WithU32(TBytes bytes, std::size_t at, std::uint32_t value) {
  SetU32(bytes, at, value);
  return bytes;
}

std::vector<TErrorCase> ErrorCases() {
  const TBytes good24 = BmpFile(InfoHeader(2, 2, 24), Join({Bgr({kRed, kGreen}), {0, 0}, Bgr({kBlue, kWhite}), {0, 0}}));
  const TBytes rlePalette = Palette({kBlack, kRed});
  TBytes notBm = good24;
  notBm[1] = 'A'; // "BA", an OS/2 bitmap array
  TBytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  png.resize(64, 0);
  const TBytes tenByTen = BmpFile(InfoHeader(10, 10, 24), TBytes(10 * 32, 0x77));
  return {
      {"Empty", {}, "too short"},
      {"OnlyFileHeader", Prefix(good24, 14), "too short"},
      {"WrongSignature", notBm, "signature"},
      {"PngFile", png, "signature"},
      {"OffsetPastEnd", WithU32(good24, 10, static_cast<std::uint32_t>(good24.size() + 1)), "beyond the end"},
      {"OffsetHuge", WithU32(good24, 10, 0xFFFFFFF0), "beyond the end"},
      {"OffsetInsideHeader", WithU32(good24, 10, 20), "inside its header"},
      {"ZeroWidth", BmpFile(InfoHeader(0, 2, 24), TBytes(16, 0)), "no pixels"},
      {"ZeroHeight", BmpFile(InfoHeader(2, 0, 24), TBytes(16, 0)), "no pixels"},
      {"ZeroCoreWidth", BmpFile(CoreHeader(0, 1, 24), TBytes(4, 0)), "no pixels"},
      {"NegativeWidth", BmpFile(InfoHeader(-2, 2, 24), TBytes(16, 0)), "negative"},
      {"HeightIntMin", BmpFile(InfoHeader(2, INT32_MIN, 24), TBytes(16, 0)), "height"},
      {"HugeDeclaredSizeTinyFile", BmpFile(InfoHeader(0x7FFFFFFF, 0x7FFFFFFF, 24), TBytes(16, 0)), "truncated"},
      {"HugeDeclaredSizeTopDown", BmpFile(InfoHeader(0x7FFFFFFF, -0x7FFFFFFF, 32), TBytes(16, 0)), "truncated"},
      {"OverMaxPixelsWithFullData", tenByTen, "too large", 99},
      // An RLE stream can describe any size in a few bytes, so only the limit stops it.
      {"RleOverMaxPixels", BmpFile(Join({InfoHeader(3000, 3000, 8, kRle8, 2), rlePalette}), {0, 1}), "too large",
       1 << 22},
      {"RleOverRasterLimit", BmpFile(Join({InfoHeader(100000, 100000, 8, kRle8, 2), rlePalette}), {0, 1}),
       "too large"},
      {"JpegInside", BmpFile(InfoHeader(2, 2, 0, 4), TBytes(16, 0)), "unsupported"},
      {"PngInside", BmpFile(InfoHeader(2, 2, 0, 5), TBytes(16, 0)), "unsupported"},
      {"CmykCompression", BmpFile(InfoHeader(2, 2, 24, 11), TBytes(16, 0)), "unsupported"},
      {"Os2Huffman", BmpFile(InfoHeader(8, 1, 1, 3, 0, 64), TBytes(4, 0)), "unsupported"},
      {"Os2Rle24", BmpFile(InfoHeader(1, 1, 24, 4, 0, 64), TBytes(4, 0)), "unsupported"},
      {"Bits0", BmpFile(InfoHeader(2, 2, 0), TBytes(16, 0)), "bits per pixel"},
      {"Bits2", BmpFile(InfoHeader(2, 2, 2), TBytes(16, 0)), "bits per pixel"},
      {"Bits7", BmpFile(InfoHeader(2, 2, 7), TBytes(16, 0)), "bits per pixel"},
      {"Bits64", BmpFile(InfoHeader(2, 2, 64), TBytes(64, 0)), "bits per pixel"},
      {"CoreBits16", BmpFile(CoreHeader(2, 2, 16), TBytes(16, 0)), "bits per pixel"},
      {"Rle8With4Bits", BmpFile(Join({InfoHeader(2, 2, 4, kRle8), rlePalette}), {0, 1}), "RLE8"},
      {"Rle4With8Bits", BmpFile(Join({InfoHeader(2, 2, 8, kRle4), rlePalette}), {0, 1}), "RLE4"},
      {"RleTopDown", BmpFile(Join({InfoHeader(2, -2, 8, kRle8, 2), rlePalette}), {0, 1}), "top-down"},
      {"BitFieldsWith24Bits", BmpFile(Join({InfoHeader(1, 1, 24, kBitFields), Masks({0xFF0000, 0xFF00, 0xFF})}),
                                      TBytes(4, 0)),
       "bit fields"},
      {"BitFieldsWith8Bits", BmpFile(Join({InfoHeader(1, 1, 8, kBitFields), Masks({0xE0, 0x1C, 0x03})}), TBytes(4, 0)),
       "bit fields"},
      {"UnknownHeaderSize", BmpFile(InfoHeader(1, 1, 24, kRgb, 0, 20), TBytes(4, 0)), "no known kind"},
      {"HeaderSizeHuge", WithU32(good24, 14, 0xFFFFFFFF), "no known kind"},
      {"FileEndsInsideHeader", Prefix(good24, 40), "inside its header"},
      {"V5HeaderLongerThanFile", Prefix(BmpFile(InfoHeader(1, 1, 24, kRgb, 0, 124), {}), 100), "inside its header"},
      {"MasksCutOff", BmpFile(Join({InfoHeader(1, 1, 32, kBitFields), Masks({0xFF0000})}), {}), "masks"},
      {"PixelsShortByOneByte", Prefix(good24, good24.size() - 3), "truncated"},
      {"NoPixelsAtAll", BmpFile(InfoHeader(2, 2, 24), {}), "truncated"},
      {"PaletteFileWithoutPixels", BmpFile(Join({InfoHeader(4, 4, 8, kRgb, 2), rlePalette}), {}), "truncated"},
      {"RleStreamEndsInAbsoluteRun",
       BmpFile(Join({InfoHeader(6, 2, 8, kRle8, 2), rlePalette}), {0, 5, 1, 1}), "ends early"},
      {"RleStreamEndsInDelta", BmpFile(Join({InfoHeader(6, 2, 8, kRle8, 2), rlePalette}), {0, 2, 1}), "ends early"},
      {"RleStreamEndsBeforeLastRow",
       BmpFile(Join({InfoHeader(6, 2, 4, kRle4, 2), rlePalette}), {6, 0x11, 0, 0}), "ends early"},
      {"RleStreamEmpty", BmpFile(Join({InfoHeader(6, 2, 8, kRle8, 2), rlePalette}), {}), "ends early"},
  };
}

void PrintTo(const TErrorCase& c, std::ostream* out) { *out << c.name; }

class BmpError : public testing::TestWithParam<TErrorCase> {};

TEST_P(BmpError, ThrowsDecodeErrorSayingWhy) {
  const TErrorCase& c = GetParam();
  try {
    const TRaster raster = DecodeBmp(c.file, c.maxPixels);
    FAIL() << "decoded a " << raster.Width() << " x " << raster.Height() << " picture";
  } catch (const EDecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(c.textPart), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpError, testing::ValuesIn(ErrorCases()),
                         [](const testing::TestParamInfo<TErrorCase>& caseInfo) { return caseInfo.param.name; });

// ---------------------------------------------------------------------------------------
// Files ImageMagick writes, decoded by us and by ImageMagick.

struct TWitnessCase {
  std::string name;
  std::string prefix; // ImageMagick's format: BMP3 (info header), BMP (V5 header), BMP2 (OS/2 core header)
  std::vector<std::string> options;
  int width;
  int height;
  std::uint32_t headerSize; // checked in the file, so the case covers what it says
  std::uint32_t bits;
  std::uint32_t compression;
  // ImageMagick widens 5- and 6-bit channels by copying bits, where we round, and blends
  // alpha at 16 bits: one step apart at most.
  int tolerance = 0;
};

// The header fields of a file ImageMagick wrote.
void ExpectLayout(const TBytes& file, const TWitnessCase& c) {
  ASSERT_GE(file.size(), 34u);
  ASSERT_EQ(GetU32(file, 14), c.headerSize);
  if (c.headerSize == 12) {
    EXPECT_EQ(GetU16(file, 24), c.bits);
  } else {
    EXPECT_EQ(GetU16(file, 28), c.bits);
    EXPECT_EQ(GetU32(file, 30), c.compression);
  }
}

std::vector<TWitnessCase> WitnessCases() {
  // ImageMagick run-length codes 8-bit pictures unless told not to.
  const std::vector<std::string> palette{"-type", "Palette", "-compress", "None"};
  const std::vector<std::string> colors16{"-colors", "16"};
  const std::vector<std::string> mono{"-monochrome"};
  const std::vector<std::string> bilevel{"-type", "Bilevel"};
  const std::vector<std::string> rle{"-type", "Palette", "-compress", "RLE"};
  return {
      {"Rgb24Width1", "BMP3", {}, 1, 5, 40, 24, 0},
      {"Rgb24Width3", "BMP3", {}, 3, 4, 40, 24, 0},
      {"Rgb24Width5", "BMP3", {}, 5, 7, 40, 24, 0},
      {"Rgb24Width33", "BMP3", {}, 33, 9, 40, 24, 0},
      {"Palette8Width33", "BMP3", palette, 33, 9, 40, 8, 0},
      {"Palette8Width35", "BMP3", palette, 35, 10, 40, 8, 0},
      {"Colors16Width5", "BMP3", colors16, 5, 6, 40, 4, 0},
      {"Colors16Width33", "BMP3", colors16, 33, 9, 40, 4, 0},
      {"MonochromeWidth1", "BMP3", mono, 1, 3, 40, 1, 0},
      {"MonochromeWidth33", "BMP3", mono, 33, 9, 40, 1, 0},
      {"BilevelWidth5", "BMP3", bilevel, 5, 4, 40, 1, 0},
      {"V5Rgb24Width5", "BMP", {}, 5, 7, 124, 24, 0},
      {"V5Colors16Width33", "BMP", colors16, 33, 9, 124, 4, 0},
      {"V5Palette8Width33", "BMP", {"-type", "Palette", "-colors", "200", "-compress", "None"}, 33, 9, 124, 8, 0},
      {"CoreRgb24Width3", "BMP2", {}, 3, 4, 12, 24, 0},
      {"CorePalette8Width33", "BMP2", palette, 33, 9, 12, 8, 0},
      {"CoreColors16Width5", "BMP2", colors16, 5, 6, 12, 4, 0},
      {"CoreMonochromeWidth33", "BMP2", mono, 33, 9, 12, 1, 0},
      {"Rle8Width33", "BMP3", rle, 33, 9, 40, 8, 1},
      {"V5Rle8Width5", "BMP", rle, 5, 7, 124, 8, 1},
      {"V5Rgb565Width5", "BMP", {"-define", "bmp:subtype=RGB565"}, 5, 7, 124, 16, 3, 1},
      {"V5Rgb555Width33", "BMP", {"-define", "bmp:subtype=RGB555"}, 33, 9, 124, 16, 3, 1},
      {"V5Argb32HalfTransparent", "BMP", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel"},
       33, 9, 124, 32, 3, 1},
  };
}

void PrintTo(const TWitnessCase& c, std::ostream* out) { *out << c.name; }

class BmpWitness : public testing::TestWithParam<TWitnessCase> {};

TEST_P(BmpWitness, MatchesImageMagick) {
  const TWitnessCase& c = GetParam();
  test::TempDir temp;
  const auto path = temp / "picture.bmp";
  test::MagickWrite(test::TestPattern(c.width, c.height), c.prefix + ":" + path.string(), c.options);
  const TBytes file = test::ReadBytes(path);
  ExpectLayout(file, c);

  const TRaster ours = DecodeBmp(file);
  const TRaster theirs = test::MagickRead(path);
  ASSERT_EQ(ours.Width(), c.width);
  ASSERT_EQ(ours.Height(), c.height);
  EXPECT_LE(test::MaxChannelDifference(ours, theirs), c.tolerance);
  if (c.tolerance == 0) {
    EXPECT_TRUE(SamePixels(ours, theirs));
  }
}

INSTANTIATE_TEST_SUITE_P(Bmp, BmpWitness, testing::ValuesIn(WitnessCases()),
                         [](const testing::TestParamInfo<TWitnessCase>& caseInfo) { return caseInfo.param.name; });

// The same rows stored the other way up, with the height negated, are the same picture.
TEST(BmpTopDown, ReversedRowsWithNegativeHeightMatchBottomUp) {
  test::TempDir temp;
  const auto path = temp / "picture.bmp";
  test::MagickWrite(test::TestPattern(33, 9), "BMP3:" + path.string());
  const TBytes bottomUp = test::ReadBytes(path);
  const std::size_t offset = GetU32(bottomUp, 10);
  const std::size_t rowBytes = (33 * 3 + 3) & ~3u;
  ASSERT_EQ(bottomUp.size(), offset + 9 * rowBytes);

  TBytes topDown(bottomUp.begin(), bottomUp.begin() + static_cast<std::ptrdiff_t>(offset));
  SetU32(topDown, 22, static_cast<std::uint32_t>(-9));
  for (int row = 8; row >= 0; --row) {
    const auto start = bottomUp.begin() + static_cast<std::ptrdiff_t>(offset + row * rowBytes);
    topDown.insert(topDown.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes));
  }
  EXPECT_TRUE(SamePixels(DecodeBmp(topDown), test::MagickRead(path)));
}

// Cutting a good file anywhere before its last pixel is an error, never a crash.
TEST(BmpTruncated, EveryCutThatLosesPixelsIsADecodeError) {
  struct TKind {
    std::vector<std::string> options;
    std::size_t tailNotPixels; // bytes at the end whose loss costs no pixel
  };
  // 16 pixels a row need no row padding. An RLE stream ends with end of line and end of
  // bitmap; without the final code every pixel is still there.
  const std::vector<TKind> kinds{
      {{}, 0}, {{"-type", "Palette", "-compress", "None"}, 0}, {{"-type", "Palette", "-compress", "RLE"}, 4}};
  test::TempDir temp;
  for (const TKind& kind : kinds) {
    const auto path = temp / "picture.bmp";
    test::MagickWrite(test::TestPattern(16, 16), "BMP3:" + path.string(), kind.options);
    const TBytes file = test::ReadBytes(path);
    ASSERT_NO_THROW((void)DecodeBmp(file));
    const std::size_t offset = GetU32(file, 10);
    const std::size_t last = file.size() - kind.tailNotPixels - 1;
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{13}, std::size_t{14},
                            std::size_t{17}, std::size_t{30}, std::size_t{53}, std::size_t{54}, std::size_t{60},
                            offset - 1, offset, offset + 1, (offset + last) / 2, last - 2, last}) {
      const TBytes part = Prefix(file, cut);
      EXPECT_THROW((void)DecodeBmp(part), EDecodeError)
          << "cut at " << cut << " of " << file.size() << " bytes, " << kind.options.size() << " options";
    }
  }
}

// A real scan, converted to BMP by ImageMagick: the size where the fast row copy matters.
TEST(BmpSample, ScanConvertedByImageMagickMatches) {
  test::TempDir temp;
  const auto path = temp / "scan.bmp";
  test::Magick({(test::SamplesDir() / "sample1.jpg").string(), "BMP3:" + path.string()});
  const TRaster ours = DecodeBmp(test::ReadBytes(path));
  const TRaster theirs = test::MagickRead(path);
  ASSERT_GT(ours.Width(), 1000);
  EXPECT_TRUE(SamePixels(ours, theirs));
}

} // namespace
} // namespace fq
