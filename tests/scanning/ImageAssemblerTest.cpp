// The image assembler on frames made here, a few pixels each: how samples of every depth
// and frame format become B,G,R pixels, how frames and lines are put together, and which
// descriptions it refuses. (WIAScanTest reads whole scans of the test devices through it,
// with scanimage as the witness.)
#include "scanning/ImageAssembler.h"

#include "scanning/WIAException.h"

#include <gtest/gtest.h>
#include <sane/sane.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace fq {
namespace {

using TBGR = std::array<std::uint8_t, 3>;

// A frame's description. bytesPerLine 0: just enough for the pixels.
SANE_Parameters Params(SANE_Frame format, int depth, int width, int lines, int bytesPerLine = 0) {
  // Zero-initialises the description, so fields not set here stay zero, and marks it as the last
  // frame; NotLast clears that for the frames before the final one.
  SANE_Parameters params{};
  params.format = format;
  params.last_frame = SANE_TRUE;
  params.depth = depth;
  params.pixels_per_line = width;
  params.lines = lines;
  // An RGB frame interleaves three samples per pixel, while grey, red, green and blue frames carry
  // one.
  const int samples = width * (format == SANE_FRAME_RGB ? 3 : 1);
  // Rounds the bits up to whole bytes. Ten 1-bit pixels give (10 + 7) / 8 = 2 bytes, and two
  // 16-bit RGB pixels give 6 × 16 / 8 = 12. A positive bytesPerLine overrides this, to pad lines
  // or to describe them as too short.
  params.bytes_per_line = bytesPerLine > 0 ? bytesPerLine : (samples * depth + 7) / 8;
  return params;
}

// 16-bit samples as SANE sends them: in the host's byte order.
std::vector<SANE_Byte> Samples16(const std::vector<std::uint16_t>& values) {
  // Two bytes per value, copied straight from the vector's memory, so the order within each pair
  // is whatever the host uses.
  std::vector<SANE_Byte> bytes(values.size() * 2);
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// One frame as the assembler receives it: the description passed to BeginFrame and the bytes fed
// after it.
struct TFrameData {
  SANE_Parameters params;
  std::vector<SANE_Byte> bytes;
};

// Feeds the frames in pieces of `piece` bytes (all at once when 0) and finishes.
TRaster Assemble(const std::vector<TFrameData>& frames, std::size_t piece = 0) {
  // Each frame needs BeginFrame, then its bytes through Feed, then EndFrame, and Finish is called
  // once after the last frame. Any of these may throw, which the refusal test relies on.
  TImageAssembler assembler;
  for (const TFrameData& frame : frames) {
    assembler.BeginFrame(frame.params);
    // Piece size 0 means one Feed with the whole frame. The max keeps the step at least 1, so it
    // is never zero.
    const std::size_t step = piece == 0 ? std::max<std::size_t>(frame.bytes.size(), 1) : piece;
    // The last piece is whatever remains. For 5 bytes in pieces of 3, that is 3 and then 2.
    for (std::size_t at = 0; at < frame.bytes.size(); at += step)
      assembler.Feed(frame.bytes.data() + at, std::min(step, frame.bytes.size() - at));
    assembler.EndFrame();
  }
  return assembler.Finish();
}

// Flattens the raster row after row, taking three bytes per pixel in B, G, R order from the start
// of each row, which is the order the expected vectors are written in.
std::vector<TBGR> Pixels(const TRaster& raster) {
  std::vector<TBGR> pixels;
  for (int y = 0; y < raster.Height(); ++y)
    for (int x = 0; x < raster.Width(); ++x) {
      const std::uint8_t* p = raster.Row(y) + 3 * x;
      pixels.push_back({p[0], p[1], p[2]});
    }
  return pixels;
}

// A grey pixel has the same value in all three channels.
TBGR Grey(std::uint8_t v) { return {v, v, v}; }

// --- Samples to pixels -------------------------------------------------------------------

struct TDecodeCase {
  // Used as the parameterised test's name and by PrintTo, so it must be unique and contain only
  // letters, digits or underscores.
  std::string label;
  std::vector<TFrameData> frames;
  int width;
  int height;
  std::vector<TBGR> expected; // row after row
};

// Lets gtest print a failing case by its label rather than dumping the struct's bytes.
void PrintTo(const TDecodeCase& c, std::ostream* out) { *out << c.label; }

class ImageAssemblerDecode : public ::testing::TestWithParam<TDecodeCase> {};

TEST_P(ImageAssemblerDecode, SamplesBecomeTheseBGRPixels) {
  const TDecodeCase& c = GetParam();
  // Whole frames, a byte at a time, and pieces that end inside a line and inside a sample.
  for (const std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    // Tags each failure with the piece size, since all three runs check the same expectations.
    SCOPED_TRACE(piece);
    const TRaster image = Assemble(c.frames, piece);
    EXPECT_EQ(image.Width(), c.width);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(Pixels(image), c.expected);
  }
}

// Frames before the final one of a set must say that more follow.
SANE_Parameters NotLast(SANE_Parameters params) {
  params.last_frame = SANE_FALSE;
  return params;
}

// Expected colours are written B, G, R while samples arrive R, G, B. In RGB16, red 65535 becomes
// 255, green 0 stays 0 and blue 32768 becomes 128 (127.5 rounded), so the pixel is {128, 0, 255}.
INSTANTIATE_TEST_SUITE_P(
    ImageAssembler, ImageAssemblerDecode,
    ::testing::Values(
        TDecodeCase{"Grey8", {{Params(SANE_FRAME_GRAY, 8, 3, 2), {0, 128, 255, 1, 2, 3}}}, 3, 2,
                    {Grey(0), Grey(128), Grey(255), Grey(1), Grey(2), Grey(3)}},
        // The nearest 8-bit value, v / 257: 128 is 0.498, 129 is 0.502, 65278 is 254.
        TDecodeCase{"Grey16",
                    {{Params(SANE_FRAME_GRAY, 16, 6, 1), Samples16({0, 128, 129, 32768, 65278, 65535})}},
                    6,
                    1,
                    {Grey(0), Grey(0), Grey(1), Grey(128), Grey(254), Grey(255)}},
        // Line art: a set bit is black. Ten pixels in two bytes; the six bits past them are
        // padding and are set here to show that they are not read.
        TDecodeCase{"GreyLineArt",
                    {{Params(SANE_FRAME_GRAY, 1, 10, 1), {0b1010'0001, 0b0111'1111}}},
                    10,
                    1,
                    {Grey(0), Grey(255), Grey(0), Grey(255), Grey(255), Grey(255), Grey(255), Grey(0), Grey(255),
                     Grey(0)}},
        TDecodeCase{"RGB8", {{Params(SANE_FRAME_RGB, 8, 2, 1), {10, 20, 30, 40, 50, 60}}}, 2, 1,
                    {TBGR{30, 20, 10}, TBGR{60, 50, 40}}},
        TDecodeCase{"RGB16", {{Params(SANE_FRAME_RGB, 16, 1, 1), Samples16({65535, 0, 32768})}}, 1, 1,
                    {TBGR{128, 0, 255}}},
        TDecodeCase{"PaddedLines", {{Params(SANE_FRAME_GRAY, 8, 2, 2, 4), {7, 8, 99, 99, 9, 10, 99, 99}}}, 2, 2,
                    {Grey(7), Grey(8), Grey(9), Grey(10)}},
        TDecodeCase{"ThreeFrames8",
                    {{NotLast(Params(SANE_FRAME_RED, 8, 2, 1)), {200, 1}},
                     {NotLast(Params(SANE_FRAME_GREEN, 8, 2, 1)), {100, 2}},
                     {Params(SANE_FRAME_BLUE, 8, 2, 1), {50, 3}}},
                    2,
                    1,
                    {TBGR{50, 100, 200}, TBGR{3, 2, 1}}},
        TDecodeCase{"ThreeFramesInAnotherOrder",
                    {{NotLast(Params(SANE_FRAME_BLUE, 8, 1, 1)), {50}},
                     {NotLast(Params(SANE_FRAME_RED, 8, 1, 1)), {200}},
                     {Params(SANE_FRAME_GREEN, 8, 1, 1), {100}}},
                    1,
                    1,
                    {TBGR{50, 100, 200}}},
        // In a colour channel a set bit is full intensity.
        TDecodeCase{"ThreeFramesOneBit",
                    {{NotLast(Params(SANE_FRAME_RED, 1, 2, 1)), {0b1000'0000}},
                     {NotLast(Params(SANE_FRAME_GREEN, 1, 2, 1)), {0b0100'0000}},
                     {Params(SANE_FRAME_BLUE, 1, 2, 1), {0b1100'0000}}},
                    2,
                    1,
                    {TBGR{255, 0, 255}, TBGR{255, 255, 0}}},
        TDecodeCase{"ThreeFrames16",
                    {{NotLast(Params(SANE_FRAME_RED, 16, 1, 1)), Samples16({65535})},
                     {NotLast(Params(SANE_FRAME_GREEN, 16, 1, 1)), Samples16({129})},
                     {Params(SANE_FRAME_BLUE, 16, 1, 1), Samples16({32768})}},
                    1,
                    1,
                    {TBGR{128, 1, 255}}}),
    [](const ::testing::TestParamInfo<TDecodeCase>& caseInfo) { return caseInfo.param.label; });

// Calls the line decoder directly on a pixel that already holds values, to show that a red, green
// or blue line replaces only its own byte of the B, G, R triple.
TEST(ImageAssembler, ASingleColourLineWritesItsOwnChannelOnly) {
  struct TCase {
    SANE_Frame format;
    TBGR expected;
  };
  for (const TCase& c : {TCase{SANE_FRAME_RED, {11, 22, 99}}, TCase{SANE_FRAME_GREEN, {11, 99, 33}},
                         TCase{SANE_FRAME_BLUE, {99, 22, 33}}}) {
    SCOPED_TRACE(static_cast<int>(c.format));
    // The preset 11, 22, 33 make any untouched channel visible. Red writes index 2, green index 1
    // and blue index 0.
    std::uint8_t pixel[3] = {11, 22, 33};
    const SANE_Byte sample = 99;
    DecodeSaneLine(Params(c.format, 8, 1, 1), &sample, pixel, 1);
    EXPECT_EQ((TBGR{pixel[0], pixel[1], pixel[2]}), c.expected);
  }
}

// --- Lines and frames ----------------------------------------------------------------------

// The grey lines 0, 1, 2, ... of a frame one pixel wide.
std::vector<SANE_Byte> Lines(int count) {
  // Width 1 at 8 bits makes each byte one line. The values wrap at 256, so the 600-line case
  // repeats them.
  std::vector<SANE_Byte> bytes(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<SANE_Byte>(i % 256);
  return bytes;
}

// The pixels that Lines(count) should decode to, one grey pixel per line.
std::vector<TBGR> GreyLines(int count) {
  std::vector<TBGR> pixels;
  for (int i = 0; i < count; ++i)
    pixels.push_back(Grey(static_cast<std::uint8_t>(i % 256)));
  return pixels;
}

TEST(ImageAssembler, TheImageHasTheLinesThatCame) {
  struct TCase {
    std::string label;
    std::vector<TFrameData> frames;
    int height;
    std::vector<TBGR> expected;
  };
  // At width 2 these bytes make the lines (5, 6) and (7, 8), plus a lone 9 that never completes a
  // third line.
  std::vector<SANE_Byte> twoAndAHalf = {5, 6, 7, 8, 9};
  const std::vector<TCase> cases = {
      {"lines beyond the announced height are dropped", {{Params(SANE_FRAME_GRAY, 8, 1, 2), Lines(3)}}, 2,
       GreyLines(2)},
      // More lines than the first room made for an image of unknown height (256).
      {"unknown height grows with the lines", {{Params(SANE_FRAME_GRAY, 8, 1, -1), Lines(600)}}, 600,
       GreyLines(600)},
      {"a partly received last line is dropped", {{Params(SANE_FRAME_GRAY, 8, 2, -1), twoAndAHalf}}, 2,
       {Grey(5), Grey(6), Grey(7), Grey(8)}},
      {"announced but short: as high as what came", {{Params(SANE_FRAME_GRAY, 8, 1, 5), Lines(3)}}, 3,
       GreyLines(3)},
      {"later frames of unknown height stop where the first did",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, -1)), Lines(3)},
        {NotLast(Params(SANE_FRAME_GREEN, 8, 1, -1)), Lines(4)},
        {Params(SANE_FRAME_BLUE, 8, 1, -1), Lines(5)}},
       3,
       GreyLines(3)},
      {"the frame with the fewest lines sets the height",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, 3)), Lines(3)},
        {NotLast(Params(SANE_FRAME_GREEN, 8, 1, 3)), Lines(2)},
        {Params(SANE_FRAME_BLUE, 8, 1, 3), Lines(3)}},
       2,
       GreyLines(2)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Fed whole, since these cases are about line counts and not about how bytes are split.
    const TRaster image = Assemble(c.frames);
    EXPECT_EQ(image.Height(), c.height);
    EXPECT_EQ(Pixels(image), c.expected);
  }
}

// --- Refusals --------------------------------------------------------------------------------

TEST(ImageAssembler, DescriptionsItCannotReadAreRefusedWithAReason) {
  struct TCase {
    std::string label;
    std::vector<TFrameData> frames;
    std::string message;
  };
  // A format value outside the SANE frame kinds. The expected message echoes the raw number 99.
  SANE_Parameters unknownFormat = Params(SANE_FRAME_GRAY, 8, 1, 1);
  unknownFormat.format = static_cast<SANE_Frame>(99);
  // Shared by cases that fail for the same reason: no complete pixel data, frames that cannot be
  // combined, and colour frames of different sizes.
  const std::string noData = "The scanner sent no image data.";
  const std::string notTogether = "The scanner sent an image in frames this program cannot put together.";
  const std::string sizes = "The colour frames of the scanned image differ in size.";
  // Line lengths are checked against the pixels they must hold. Two 16-bit RGB pixels need 12
  // bytes, so 11 is refused. A line of 268435457 bytes is also refused, even though it easily
  // holds 4 pixels. The too-large case asks for 100000 × 100000 pixels, 3 × 10^10 bytes at three
  // bytes each. In the last case, 2 bytes never fill a 3-pixel line, so no line arrives.
  const std::vector<TCase> cases = {
      {"unknown format", {{unknownFormat, {1}}}, "Unknown image format 99 when reading from memory stream"},
      {"4 bits", {{Params(SANE_FRAME_GRAY, 4, 2, 1), {0}}},
       "The scanner sends 4 bits per sample, which this program cannot read."},
      {"RGB at 1 bit", {{Params(SANE_FRAME_RGB, 1, 8, 1), {0, 0, 0}}},
       "The scanner sends colour at 1 bit per sample, which this program cannot read."},
      {"no pixels", {{Params(SANE_FRAME_GRAY, 8, 0, 1, 1), {}}}, noData},
      {"no lines", {{Params(SANE_FRAME_GRAY, 8, 1, 0), {}}}, noData},
      {"lines below -1", {{Params(SANE_FRAME_GRAY, 8, 1, -2), {}}}, noData},
      {"too few bytes a line", {{Params(SANE_FRAME_GRAY, 8, 4, 1, 3), {}}},
       "The scanner describes its lines inconsistently (3 bytes for 4 pixels)."},
      {"too few bytes a 16-bit RGB line", {{Params(SANE_FRAME_RGB, 16, 2, 1, 11), {}}},
       "The scanner describes its lines inconsistently (11 bytes for 2 pixels)."},
      {"lines over 256 MiB", {{Params(SANE_FRAME_GRAY, 8, 4, 1, 256 * 1024 * 1024 + 1), {}}},
       "The scanner describes its lines inconsistently (268435457 bytes for 4 pixels)."},
      {"too large", {{Params(SANE_FRAME_GRAY, 8, 100000, 100000), {}}},
       "The scanned image is too large to hold in memory."},
      {"a frame after a grey one",
       {{NotLast(Params(SANE_FRAME_GRAY, 8, 1, 1)), {1}}, {Params(SANE_FRAME_RED, 8, 1, 1), {1}}}, notTogether},
      {"an RGB frame after a red one",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, 1)), {1}}, {Params(SANE_FRAME_RGB, 8, 1, 1), {1, 2, 3}}}, notTogether},
      {"another width",
       {{NotLast(Params(SANE_FRAME_RED, 8, 2, 1)), {1, 2}}, {Params(SANE_FRAME_GREEN, 8, 3, 1), {1, 2, 3}}}, sizes},
      {"another announced height",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, 2)), {1, 2}}, {Params(SANE_FRAME_GREEN, 8, 1, 3), {1, 2, 3}}}, sizes},
      {"another height than the first frame received",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, -1)), {1, 2}}, {Params(SANE_FRAME_GREEN, 8, 1, 3), {1, 2, 3}}},
       sizes},
      {"two colours only",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, 1)), {1}}, {Params(SANE_FRAME_GREEN, 8, 1, 1), {2}}},
       "The scanner did not send all three colours of the image."},
      {"one colour twice",
       {{NotLast(Params(SANE_FRAME_RED, 8, 1, 1)), {1}},
        {NotLast(Params(SANE_FRAME_RED, 8, 1, 1)), {1}},
        {Params(SANE_FRAME_GREEN, 8, 1, 1), {2}}},
       "The scanner did not send all three colours of the image."},
      {"not one whole line", {{Params(SANE_FRAME_GRAY, 8, 3, -1), {1, 2}}}, noData},
  };
  // Each case must end in an EWIAException from some step of Assemble. An exception of any other
  // type escapes the loop and fails the whole test.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      (void)Assemble(c.frames);
      // Reached only when every frame and Finish were accepted.
      ADD_FAILURE() << "no EWIAException, expected \"" << c.message << "\"";
    } catch (const EWIAException& error) {
      // what() returns a C string, and comparing it with a std::string compares the text, not
      // pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

} // namespace
} // namespace fq
