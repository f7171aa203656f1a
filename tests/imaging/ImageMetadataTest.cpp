/*
 * Tests the metadata that travels with images: resolution and ICC colour profiles. Helpers build
 * synthetic profile headers and hand-made JPEG, PNG and TIFF byte streams. The exiftool and
 * ImageMagick helpers act as independent witnesses of what a file holds. The tests cover which
 * profiles IccProfileFault accepts, resolution unit conversion, reading resolution from each input
 * format, and writing resolution and profile through EncodeImage. They also check the layout of
 * JPEG APP2 profile chunks, and that damaged or hugely declared profiles are dropped without
 * allocating for them.
 */
#include "imaging/ImageMetadata.h"

#include "imaging/ImageFile.h"
#include "imaging/ImageFileMetadata.h"
#include "imaging/JpegIccProfile.h"
#include "imaging/PngCodec.h"
#include "imaging/TiffCodec.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::TestPattern;
using test::WriteBytes;

// A profile every witness ships with; scripts/install-deps installs its package.
const std::filesystem::path kAdobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";

// Writes value most significant byte first into four bytes starting at at; those four bytes must
// already exist in bytes.
void PutBig32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value >> 24);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
  bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
  bytes[at + 3] = static_cast<std::uint8_t>(value);
}

// Copies exactly four characters, so text must hold at least four. That is why "RGB " and "XYZ "
// carry a trailing blank to fill the field.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, const char* text) {
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(text[i]);
}

// A display profile for RGB data of the given size (a multiple of 4): a valid header
// with no tags, then a byte pattern, so that chunks out of place show.
std::vector<std::uint8_t> SyntheticProfile(std::size_t size, const char* colourSpace = "RGB ",
                                           const char* deviceClass = "mntr") {
  // The vector is zero-filled, so every header field not set below stays 0. The pattern starts at
  // 132, after the 128 header bytes and the 4-byte tag count written at 128.
  std::vector<std::uint8_t> profile(size);
  for (std::size_t i = 132; i < size; ++i)
    profile[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // The declared size equals the vector's length. The "declared size above its length" case breaks
  // exactly this.
  PutBig32(profile, 0, static_cast<std::uint32_t>(size));
  PutBig32(profile, 8, 0x04300000); // version 4.3
  PutText(profile, 12, deviceClass);
  PutText(profile, 16, colourSpace);
  PutText(profile, 20, "XYZ ");
  PutText(profile, 36, "acsp");
  PutBig32(profile, 68, 0x0000F6D6); // the D50 illuminant
  PutBig32(profile, 72, 0x00010000);
  PutBig32(profile, 76, 0x0000D32D);
  PutBig32(profile, 128, 0); // no tags
  return profile;
}

// Asks exiftool for the raw profile bytes. A file without a profile gives an empty vector, which
// the tests read as no profile.
std::vector<std::uint8_t> ProfileOf(const std::filesystem::path& file) {
  const std::string bytes = test::ExifTool({"-b", "-ICC_Profile", file.string()});
  return {bytes.begin(), bytes.end()};
}

// ---- What a profile must be --------------------------------------------------------

TEST(IccProfileFault, OnlyWholeRgbImageProfilesAreKept) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> profile;
    bool kept;
  };
  // whole both supplies the 100-byte prefix and is the base of sizeTooLarge, whose declared 1004
  // exceeds its 1000 bytes.
  const std::vector<std::uint8_t> whole = SyntheticProfile(1000);
  std::vector<std::uint8_t> sizeTooLarge = whole;
  PutBig32(sizeTooLarge, 0, 1004);
  std::vector<std::uint8_t> noSignature = SyntheticProfile(1000);
  noSignature[36] = 'x';
  const std::vector<Case> cases{
      {"a display profile", SyntheticProfile(1000), true},
      {"an input profile", SyntheticProfile(1000, "RGB ", "scnr"), true},
      {"the Adobe RGB profile", ReadBytes(kAdobeRgb), true},
      {"shorter than a header", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 100), false},
      {"a declared size above its length", sizeTooLarge, false},
      {"no signature", noSignature, false},
      {"grey data", SyntheticProfile(1000, "GRAY"), false},
      {"CMYK data", SyntheticProfile(1000, "CMYK"), false},
      {"a device link", SyntheticProfile(1000, "RGB ", "link"), false},
      {"an abstract profile", SyntheticProfile(1000, "RGB ", "abst"), false},
  };
  // IccProfileFault returns a value only when it finds a fault, so a kept profile is one with no
  // value. Kept here means an RGB display or input profile with a full header and signature.
  for (const Case& c : cases)
    EXPECT_EQ(!IccProfileFault(c.profile).has_value(), c.kept) << c.what;
}

TEST(ResolutionUnits, ConvertBetweenMetresAndInchesRounded) {
  // Per metre to per inch multiplies by 0.0254 and rounds. 11811 gives 299.9994, hence 300, and
  // 2835 gives 72.009, hence 72.
  EXPECT_EQ(DotsPerInchFromPerMetre(11811), 300);
  EXPECT_EQ(DotsPerInchFromPerMetre(23622), 600);
  EXPECT_EQ(DotsPerInchFromPerMetre(2835), 72);
  // Zero, negative, NaN and too large inputs all yield 0 rather than a meaningless resolution.
  EXPECT_EQ(DotsPerInchFromPerMetre(0), 0);
  EXPECT_EQ(DotsPerInchFromPerMetre(-11811), 0);
  EXPECT_EQ(DotsPerInchFromPerMetre(NAN), 0);
  EXPECT_EQ(DotsPerInchFromPerMetre(1e300), 0);
  EXPECT_EQ(DotsPerInchFromPerInch(299.6), 300);
  // 0.2 rounds down to 0, like any value under 0.5.
  EXPECT_EQ(DotsPerInchFromPerInch(0.2), 0);
  // The reverse divides by 0.0254. 300 gives 11811.02, hence 11811, and 600 gives 23622.05, hence
  // 23622.
  EXPECT_EQ(PixelsPerMetreFromDPI(300), 11811u);
  EXPECT_EQ(PixelsPerMetreFromDPI(600), 23622u);
  EXPECT_EQ(PixelsPerMetreFromDPI(0), 0u);
  // 2147483647 DPI is far beyond the 32-bit signed range once taken per metre. The expected result
  // is that maximum, not a wrapped value.
  EXPECT_EQ(PixelsPerMetreFromDPI(2147483647), 2147483647u);
}

// ---- Resolution of every input format -----------------------------------------------

TEST(ImageFileResolution, ReadFromEveryFormatThatRecordsOne) {
  TempDir dir;
  const TRaster picture = TestPattern(24, 16);
  struct Case {
    std::string name;
    std::string magickOutput;
    std::vector<std::string> options;
    int dpi;
  };
  // Per-centimetre densities convert by 2.54: 118.11 gives 299.9994 and 236.22 gives 599.9988, so
  // both round to the listed DPI. Files with no unit, with no density, and every GIF are expected
  // to report 96.
  const std::vector<Case> cases{
      {"inch300.tif", "TIFF:", {"-units", "PixelsPerInch", "-density", "300"}, 300},
      {"inch600.tif", "TIFF:", {"-units", "PixelsPerInch", "-density", "600"}, 600},
      {"cm300.tif", "TIFF:", {"-units", "PixelsPerCentimeter", "-density", "118.11"}, 300},
      {"cm600.tif", "TIFF:", {"-units", "PixelsPerCentimeter", "-density", "236.22"}, 600},
      {"no-unit.tif", "TIFF:", {"-units", "Undefined", "-density", "300"}, 96},
      {"none.tif", "TIFF:", {}, 96},
      {"metre300.png", "PNG24:", {"-units", "PixelsPerInch", "-density", "300"}, 300},
      {"no-unit.png", "PNG24:", {"-units", "Undefined", "-density", "300"}, 96},
      {"none.png", "PNG24:", {}, 96},
      {"metre600.bmp", "BMP3:", {"-units", "PixelsPerInch", "-density", "600"}, 600},
      {"none.bmp", "BMP3:", {}, 96},
      {"any.gif", "GIF:", {"-units", "PixelsPerInch", "-density", "300"}, 96},
      {"jfif300.jpg", "JPG:", {"-units", "PixelsPerInch", "-density", "300"}, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.name;
    test::MagickWrite(picture, c.magickOutput + path.string(), c.options);
    EXPECT_EQ(LoadImageFile(path).dpi, c.dpi);
  }
  // The witness file says what the case claims.
  EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-PixelsPerUnitX", "-PixelUnits", (dir / "metre300.png").string()}),
            "11811\nmeters\n");
  EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-PixelsPerMeterX", (dir / "metre600.bmp").string()}), "23622\n");
}

// ---- Resolution and profile written into every format that holds them --------------

TEST(ImageFileMetadataWrite, ResolutionAndProfileInEveryFormatThatHoldsThem) {
  // The profile file must be installed, or there are no reference bytes to compare against.
  ASSERT_TRUE(std::filesystem::exists(kAdobeRgb)) << "scripts/install-deps installs colord-data";
  TempDir dir;
  const std::vector<std::uint8_t> profile = ReadBytes(kAdobeRgb);
  TImageMetadata metadata;
  metadata.dpi = 300;
  metadata.iccProfile = profile;
  struct Case {
    TSaveFileFormat format;
    std::vector<std::string> resolutionTags;
    std::string resolution; // as exiftool prints those tags
    bool holdsProfile;
  };
  // PNG records resolution per metre, so 300 DPI shows as 11811 with unit meters. GIF holds
  // neither resolution nor profile, so exiftool prints nothing for it.
  const std::vector<Case> cases{
      {sffJPEG, {"-XResolution", "-YResolution", "-ResolutionUnit"}, "300\n300\ninches\n", true},
      {sffTIFF, {"-XResolution", "-YResolution", "-ResolutionUnit"}, "300\n300\ninches\n", true},
      {sffPNG, {"-PixelsPerUnitX", "-PixelsPerUnitY", "-PixelUnits"}, "11811\n11811\nmeters\n", true},
      {sffGIF, {"-XResolution", "-YResolution", "-ResolutionUnit"}, "", false},
  };
  // The description exiftool reads from the source profile is the reference that each written
  // file's profile must repeat.
  const std::string description =
      test::ExifTool({"-s", "-s", "-s", "-ICC_Profile:ProfileDescription", kAdobeRgb.string()});
  for (const Case& c : cases) {
    const std::string name = std::string("photo.") + SaveFileFormatExtension(c.format);
    SCOPED_TRACE(name);
    const auto path = dir / name;
    WriteBytes(path, EncodeImage(TestPattern(24, 16), c.format, 90, metadata));
    std::vector<std::string> args{"-s", "-s", "-s"};
    args.insert(args.end(), c.resolutionTags.begin(), c.resolutionTags.end());
    args.push_back(path.string());
    EXPECT_EQ(test::ExifTool(args), c.resolution);
    const TLoadedImage loaded = LoadImageFile(path);
    // A GIF carries no resolution, so loading it falls back to 96. The other formats must return
    // the 300 written.
    EXPECT_EQ(loaded.dpi, c.format == sffGIF ? 96 : 300);
    // An empty profileNote means no fault was reported while reading the profile.
    EXPECT_TRUE(loaded.profileNote.empty()) << loaded.profileNote;
    if (c.holdsProfile) {
      EXPECT_TRUE(ProfileOf(path) == profile) << "exiftool reads other profile bytes";
      EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-ICC_Profile:ProfileDescription", path.string()}), description);
      // The loader's profile must equal the source bytes exactly, the same bytes exiftool found in
      // the file.
      EXPECT_TRUE(loaded.iccProfile == profile);
    } else {
      EXPECT_TRUE(ProfileOf(path).empty());
      EXPECT_TRUE(loaded.iccProfile.empty());
    }
  }
}

// Encoding with no metadata argument must leave TIFF and PNG without resolution tags or profile,
// and loading them falls back to 96 DPI.
TEST(ImageFileMetadataWrite, WithoutMetadataNothingIsRecorded) {
  TempDir dir;
  for (const TSaveFileFormat format : {sffTIFF, sffPNG}) {
    const auto path = dir / (std::string("bare.") + SaveFileFormatExtension(format));
    WriteBytes(path, EncodeImage(TestPattern(24, 16), format, 90));
    EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-XResolution", "-PixelsPerUnitX", path.string()}), "") << path;
    EXPECT_TRUE(ProfileOf(path).empty()) << path;
    EXPECT_EQ(LoadImageFile(path).dpi, 96) << path;
  }
}

// The JPEG's resolution record stays byte for byte as it was; the profile's chunks
// follow it, and nothing else moves.
TEST(ImageFileMetadataWrite, JpegProfileChunksFollowTheUnchangedJfifHeader) {
  TempDir dir;
  // One APP2 segment holds at most 65535 - 2 - 14 = 65519 profile bytes. 150000 / 65519 is about
  // 2.29, so the profile needs three segments.
  const std::vector<std::uint8_t> profile = SyntheticProfile(150000); // three chunks
  TImageMetadata withProfile;
  withProfile.dpi = 600;
  withProfile.iccProfile = profile;
  TImageMetadata bare;
  bare.dpi = 600;
  const std::vector<std::uint8_t> plain = EncodeImage(TestPattern(24, 16), sffJPEG, 85, bare);
  const std::vector<std::uint8_t> chunked = EncodeImage(TestPattern(24, 16), sffJPEG, 85, withProfile);
  ASSERT_EQ(plain[3], 0xE0);
  // The segment after the two-byte start marker is JFIF. It ends at 2 for that start marker, plus
  // 2 for its own marker, plus its length field, which counts its own two bytes.
  const std::size_t afterJfif = 4 + (plain[4] << 8 | plain[5]);
  const std::size_t added = chunked.size() - plain.size();
  // Each chunk adds 4 bytes of marker and length and 14 of name, zero, number and count: 150000 +
  // 3 x 18 = 150054.
  EXPECT_EQ(added, profile.size() + 3 * (4 + 14));
  ASSERT_GT(chunked.size(), plain.size());
  // Everything up to the end of JFIF, and everything after the inserted bytes, must be identical
  // to the plain encoding.
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(afterJfif), chunked.begin()));
  EXPECT_TRUE(std::equal(plain.begin() + static_cast<std::ptrdiff_t>(afterJfif), plain.end(),
                         chunked.begin() + static_cast<std::ptrdiff_t>(afterJfif + added)));
  // The inserted block must begin with an APP2 marker exactly where JFIF ends.
  EXPECT_EQ(chunked[afterJfif], 0xFF);
  EXPECT_EQ(chunked[afterJfif + 1], 0xE2);

  const auto path = dir / "three-chunks.jpg";
  WriteBytes(path, chunked);
  // exiftool must rejoin the three chunks into the exact profile. The loader must too, with the
  // resolution intact.
  EXPECT_TRUE(ProfileOf(path) == profile) << "exiftool joins the chunks to other bytes";
  EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-XResolution", "-YResolution", path.string()}), "600\n600\n");
  const TLoadedImage loaded = LoadImageFile(path);
  EXPECT_TRUE(loaded.iccProfile == profile);
  EXPECT_EQ(loaded.dpi, 600);
}

// ---- Profiles of input files ----------------------------------------------------------

TEST(ImageFileProfile, ReadFromJpegPngAndTiffScans) {
  ASSERT_TRUE(std::filesystem::exists(kAdobeRgb)) << "scripts/install-deps installs colord-data";
  TempDir dir;
  const std::vector<std::uint8_t> profile = ReadBytes(kAdobeRgb);
  // The helper embeds the profile in JPEG, PNG and TIFF. GIF cannot hold one, so its load must
  // report none, and the remaining checks are skipped for it.
  for (const char* name : {"scan.jpg", "scan.png", "scan.tif", "scan.gif"}) {
    SCOPED_TRACE(name);
    const auto path = dir / name;
    test::MagickWrite(TestPattern(24, 16), path.string(), {"-profile", kAdobeRgb.string()});
    const TLoadedImage loaded = LoadImageFile(path);
    if (std::string(name) == "scan.gif") {
      EXPECT_TRUE(loaded.iccProfile.empty());
      continue;
    }
    // This is an ASSERT, so that a witness which altered the profile stops the case instead of
    // blaming the loader.
    ASSERT_TRUE(ProfileOf(path) == profile) << "the witness did not embed the profile as it is";
    EXPECT_TRUE(loaded.iccProfile == profile);
    EXPECT_TRUE(loaded.profileNote.empty()) << loaded.profileNote;
  }
}

// A JPEG of the given APP2 segments (each a chunk number, a count and its bytes).
struct TChunkSpec {
  // number and count are written as single bytes, so values above 255 wrap.
  int number;
  int count;
  std::vector<std::uint8_t> data;
};

// Builds a start marker, one APP2 segment per spec and an end marker, with no frame data in
// between. The length field counts 2 for itself, 12 for "ICC_PROFILE" and its zero, and 2 for
// number and count, plus the data.
std::vector<std::uint8_t> JpegOfChunks(const std::vector<TChunkSpec>& chunks) {
  std::vector<std::uint8_t> bytes{0xFF, 0xD8};
  for (const TChunkSpec& chunk : chunks) {
    const std::size_t length = 2 + 14 + chunk.data.size();
    // The length is split into two bytes, so a spec's data must stay at or below 65519 bytes.
    bytes.insert(bytes.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    for (const char c : std::string("ICC_PROFILE"))
      bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
    bytes.push_back(static_cast<std::uint8_t>(chunk.number));
    bytes.push_back(static_cast<std::uint8_t>(chunk.count));
    bytes.insert(bytes.end(), chunk.data.begin(), chunk.data.end());
  }
  bytes.insert(bytes.end(), {0xFF, 0xD9});
  return bytes;
}

TEST(JpegIccProfile, ChunksAreJoinedInOrderAndDamagedSetsDropped) {
  // The 3000-byte profile is cut into three 1000-byte parts, part(0) to part(2), so the cases can
  // reorder, drop or repeat them.
  const std::vector<std::uint8_t> profile = SyntheticProfile(3000);
  const auto part = [&](int k) {
    return std::vector<std::uint8_t>(profile.begin() + k * 1000, profile.begin() + (k + 1) * 1000);
  };
  // longHeader differs only in its declared size, 3004, which is four bytes more than the three
  // chunks carry.
  std::vector<std::uint8_t> longHeader = profile;
  PutBig32(longHeader, 0, 3004);
  const auto longPart = [&](int k) {
    return std::vector<std::uint8_t>(longHeader.begin() + k * 1000, longHeader.begin() + (k + 1) * 1000);
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> jpeg;
    bool kept;
  };
  std::vector<std::uint8_t> truncated = JpegOfChunks({{1, 3, part(0)}, {2, 3, part(1)}, {3, 3, part(2)}});
  // Cutting 600 bytes removes the 2-byte end marker and 598 of the last segment's 1000 data bytes,
  // so its declared length runs past the end.
  truncated.resize(truncated.size() - 600); // the last segment runs past the end
  // Order in the file does not matter. But every number from 1 to the shared count must appear
  // exactly once, and the joined bytes must meet the declared size. Any other set is dropped with
  // a note.
  const std::vector<Case> cases{
      {"in order", JpegOfChunks({{1, 3, part(0)}, {2, 3, part(1)}, {3, 3, part(2)}}), true},
      {"out of order", JpegOfChunks({{3, 3, part(2)}, {1, 3, part(0)}, {2, 3, part(1)}}), true},
      {"one missing", JpegOfChunks({{1, 3, part(0)}, {3, 3, part(2)}}), false},
      {"one repeated", JpegOfChunks({{1, 3, part(0)}, {2, 3, part(1)}, {2, 3, part(1)}, {3, 3, part(2)}}), false},
      {"numbered beyond the count", JpegOfChunks({{1, 3, part(0)}, {2, 3, part(1)}, {4, 3, part(2)}}), false},
      {"numbered 0", JpegOfChunks({{0, 3, part(0)}, {2, 3, part(1)}, {3, 3, part(2)}}), false},
      {"counts differ", JpegOfChunks({{1, 3, part(0)}, {2, 4, part(1)}, {3, 3, part(2)}}), false},
      {"a count of 0", JpegOfChunks({{1, 0, part(0)}}), false},
      {"declared size beyond the chunks", JpegOfChunks({{1, 3, longPart(0)}, {2, 3, longPart(1)}, {3, 3, longPart(2)}}),
       false},
      {"the last segment truncated", truncated, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TImageMetadata read = ReadJpegIccProfile(c.jpeg);
    if (c.kept) {
      EXPECT_TRUE(read.iccProfile == profile);
      EXPECT_TRUE(read.profileNote.empty()) << read.profileNote;
    } else {
      EXPECT_TRUE(read.iccProfile.empty());
      EXPECT_FALSE(read.profileNote.empty());
    }
  }
  // A JPEG with no APP2 segments yields no profile and no note.
  EXPECT_TRUE(ReadJpegIccProfile(JpegOfChunks({})).profileNote.empty()); // no profile is no fault
}

TEST(JpegIccProfile, DamagedProfileOfARealScanIsDroppedAndThePictureKept) {
  TempDir dir;
  TImageMetadata metadata;
  metadata.dpi = 300;
  metadata.iccProfile = SyntheticProfile(150000);
  std::vector<std::uint8_t> jpeg = EncodeImage(TestPattern(24, 16), sffJPEG, 90, metadata);
  // The second chunk's number becomes a second 1.
  const std::size_t second = 20 + 4 + 65533;
  ASSERT_EQ(jpeg[second + 1], 0xE2);
  // Adding 4 + 12 skips the marker, the length, and "ICC_PROFILE" with its zero, landing on the
  // chunk number. The assert checks that it is 2 before it becomes 1.
  ASSERT_EQ(jpeg[second + 4 + 12], 2);
  jpeg[second + 4 + 12] = 1;
  WriteBytes(dir / "scan.jpg", jpeg);
  const TLoadedImage loaded = LoadImageFile(dir / "scan.jpg");
  EXPECT_EQ(loaded.raster.Width(), 24);
  EXPECT_EQ(loaded.dpi, 300);
  EXPECT_TRUE(loaded.iccProfile.empty());
  // The picture and resolution still load; only the profile is dropped, and the note says so.
  EXPECT_NE(loaded.profileNote.find("dropped"), std::string::npos) << loaded.profileNote;
}

TEST(JpegIccProfile, TooLargeForJpegIsNotWrittenHalf) {
  std::vector<std::uint8_t> jpeg = EncodeImage(TestPattern(8, 8), sffJPEG, 90);
  const std::vector<std::uint8_t> before = jpeg;
  // 256 full chunks of 65519 bytes exceed the 255 a one-byte count can number. So
  // AddJpegIccProfile must return false and leave the JPEG byte for byte unchanged.
  const std::vector<std::uint8_t> huge(256 * 65519, 0);
  EXPECT_FALSE(AddJpegIccProfile(jpeg, huge));
  EXPECT_TRUE(jpeg == before);
}

// ---- A declared huge profile is refused before memory is taken for it -----------------

std::vector<std::uint8_t> PngWithHugeDeclaredProfile() {
  // The profile is only a 132-byte header that declares 0xFFFFFFF0 bytes, so a reader must refuse
  // it from the declared size alone.
  std::vector<std::uint8_t> png = EncodePng(TestPattern(8, 8));
  std::vector<std::uint8_t> header = SyntheticProfile(132);
  PutBig32(header, 0, 0xFFFFFFF0u);
  uLongf packedSize = compressBound(header.size());
  std::vector<std::uint8_t> packed(packedSize);
  EXPECT_EQ(compress(packed.data(), &packedSize, header.data(), header.size()), Z_OK);
  packed.resize(packedSize);
  std::vector<std::uint8_t> chunk;
  const std::size_t length = 3 + packed.size(); // name "x", its zero, the method
  chunk.resize(4);
  PutBig32(chunk, 0, static_cast<std::uint32_t>(length));
  // After the length come the type, the profile name "x", its terminating zero and compression
  // method 0, then the zlib data.
  chunk.insert(chunk.end(), {'i', 'C', 'C', 'P', 'x', 0, 0});
  chunk.insert(chunk.end(), packed.begin(), packed.end());
  // The CRC covers type and data but not the 4-byte length in front.
  const uLong crc = crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  chunk.resize(chunk.size() + 4);
  PutBig32(chunk, chunk.size() - 4, static_cast<std::uint32_t>(crc));
  // 8 signature bytes plus the 25-byte IHDR chunk (4 length, 4 type, 13 data, 4 CRC) put the new
  // chunk right after IHDR.
  png.insert(png.begin() + 8 + 25, chunk.begin(), chunk.end()); // after the signature and IHDR
  return png;
}

std::vector<std::uint8_t> TiffWithHugeDeclaredProfile() {
  TImageMetadata metadata;
  metadata.iccProfile = SyntheticProfile(1000);
  // EncodeTiff writes a real 1000-byte profile; only the count of its entry is then inflated.
  std::vector<std::uint8_t> tiff = EncodeTiff(TestPattern(8, 8), metadata);
  // The byte reads below are little-endian, which holds only for an "II" file, as this line
  // checks.
  EXPECT_EQ(tiff[0], 'I');
  const auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(tiff[at] | tiff[at + 1] << 8); };
  // The first directory's offset is the 32-bit value at byte 4. Each entry is 12 bytes and follows
  // a 2-byte entry count.
  const std::size_t ifd = tiff[4] | tiff[5] << 8 | tiff[6] << 16 | static_cast<std::size_t>(tiff[7]) << 24;
  for (std::size_t i = 0; i < u16(ifd); ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    // The loop matches the profile entry's tag number, as the failure below names it, and
    // overwrites its 4-byte count at entry + 4.
    if (u16(entry) == 34675) {
      for (std::size_t k = 0; k < 4; ++k)
        tiff[entry + 4 + k] = k == 3 ? 0x7F : 0xFF; // a count of 2^31 - 1 bytes
      return tiff;
    }
  }
  ADD_FAILURE() << "no profile tag in the TIFF file";
  return tiff;
}

TEST(ImageFileProfile, HugeDeclaredProfileRefusedWithoutAllocating) {
  std::vector<std::uint8_t> jpegHeader = SyntheticProfile(1000);
  PutBig32(jpegHeader, 0, 0xFFFFFFF0u);
  const std::vector<std::uint8_t> jpeg = JpegOfChunks({{1, 1, jpegHeader}});
  const std::vector<std::uint8_t> png = PngWithHugeDeclaredProfile();
  const std::vector<std::uint8_t> tiff = TiffWithHugeDeclaredProfile();
  // The PNG is sound otherwise: its picture still loads.
  EXPECT_EQ(DecodePng(png).Width(), 8);
  // The TIFF picture also decodes, so any refusal concerns the profile alone.
  EXPECT_EQ(DecodeTiff(tiff).Width(), 8);
  // All three reads must return empty profiles, and they run inside the helper that, by the
  // section heading, must see no memory taken for the declared sizes.
  test::ExpectTrueWithoutAllocating([&] {
    return ReadImageMetadata(jpeg, TImageFileType::JPEG).iccProfile.empty() &&
           ReadImageMetadata(png, TImageFileType::PNG).iccProfile.empty() &&
           ReadImageMetadata(tiff, TImageFileType::TIF).iccProfile.empty();
  });
  // Outside the helper, the JPEG read is repeated to check that it also leaves a note about the
  // drop.
  EXPECT_FALSE(ReadImageMetadata(jpeg, TImageFileType::JPEG).profileNote.empty());
}

} // namespace
} // namespace fq
