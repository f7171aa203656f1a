/*
 * Checks how image files are typed, loaded and encoded. The type comes from the first bytes when
 * they carry a known signature, otherwise from the path's extension, with JPEG for anything
 * unrecognised. Load tests write each format with the ImageMagick helper, then compare the decoded
 * raster, its size and its resolution with what that helper reads back. Failures split into
 * EFileError when the file cannot be read and EDecodeError when its bytes cannot be decoded.
 * Encoding is checked by a round trip through DecodeImage, and stored save-format numbers by their
 * mapping.
 */
#include "imaging/ImageFile.h"

#include "imaging/ImageErrors.h"
#include "imaging/JpegCodec.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

using test::TempDir;
using test::TestPattern;

// Only the text after the last dot of the final path component counts, compared without case. So
// "a.png.jpg" is JPEG, and "x.png/scan" has no extension at all. A trailing dot, an unknown
// extension or no extension all give JPEG.
TEST(ImageFileType, ChosenByTheExtensionWithJpegForEverythingElse) {
  struct Case {
    const char* path;
    TImageFileType type;
  };
  const std::vector<Case> cases{
      {"/scans/a.jpg", TImageFileType::JPEG},   {"/scans/a.JPEG", TImageFileType::JPEG},
      {"/scans/a.jpe", TImageFileType::JPEG},   {"/scans/no-extension", TImageFileType::JPEG},
      {"/scans/a.png", TImageFileType::PNG},    {"/scans/a.PnG", TImageFileType::PNG},
      {"/scans/a.tif", TImageFileType::TIF},    {"/scans/a.TIFF", TImageFileType::TIF},
      {"/scans/a.gif", TImageFileType::GIF},    {"/scans/a.bmp", TImageFileType::BMP},
      {"/scans/a.png.jpg", TImageFileType::JPEG}, {"/scans/a.tar.gz", TImageFileType::JPEG},
      {"/scans/x.png/scan", TImageFileType::JPEG}, {"/scans/trailing.", TImageFileType::JPEG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageFileTypeForPath(c.path), c.type) << c.path;
}

// Each case writes the same 40x30 pattern in one format, so size and pixels must match whatever
// the file name or decoder. Where a file records no density, as in "scan.jpe" and "scan.gif", the
// test expects 96 DPI.
TEST(ImageFileLoad, ReadsEveryFormatWithItsResolution) {
  TempDir dir;
  const TRaster picture = TestPattern(40, 30);
  struct Case {
    std::string name;              // the file's name decides its decoder
    std::string magickOutput;      // how ImageMagick writes it
    std::vector<std::string> options;
    int dpi;
    int tolerance; // JPEG: ImageMagick may upsample differently
  };
  const std::vector<std::string> at300{"-units", "PixelsPerInch", "-density", "300"};
  const std::vector<Case> cases{
      {"scan.jpg", "JPG:", {"-units", "PixelsPerInch", "-density", "300", "-quality", "95"}, 300, 2},
      {"scan.jpeg", "JPG:", {"-units", "PixelsPerInch", "-density", "150", "-quality", "95"}, 150, 2},
      {"scan.jpe", "JPG:", {"-quality", "95"}, 96, 2},
      {"scan", "JPG:", {"-units", "PixelsPerInch", "-density", "600", "-quality", "95"}, 600, 2},
      {"scan.png", "PNG24:", at300, 300, 0},
      {"scan.tif", "TIFF:", at300, 300, 0},
      {"scan.tiff", "TIFF:", at300, 300, 0},
      {"scan.gif", "GIF:", {}, 96, 0},
      {"scan.bmp", "BMP3:", at300, 300, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.name;
    // The format prefix ahead of the path tells the helper what to write, apart from the file's
    // name. That is why the extensionless "scan" still holds JPEG data.
    test::MagickWrite(picture, c.magickOutput + path.string(), c.options);
    const TLoadedImage image = LoadImageFile(path);
    EXPECT_EQ(image.dpi, c.dpi);
    ASSERT_EQ(image.raster.Width(), 40);
    ASSERT_EQ(image.raster.Height(), 30);
    // Pixels are compared with the helper's own decoding of the same file, not with the source
    // pattern, so only differences between the two decoders count against the tolerance.
    EXPECT_LE(test::MaxChannelDifference(image.raster, test::MagickRead(path)), c.tolerance);
  }
}

// A known signature overrides the extension. When the head is empty, unknown or shorter than a
// whole signature, the extension decides as in the first test, so "a.txt" with "xyz" falls to
// JPEG.
TEST(ImageFileType, ChosenByTheFirstBytesBeforeTheExtension) {
  struct Case {
    std::vector<std::uint8_t> head;
    const char* path;
    TImageFileType type;
  };
  const std::vector<Case> cases{
      {{0xFF, 0xD8, 0xFF, 0xE0}, "a.png", TImageFileType::JPEG},
      {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, "a.jpg", TImageFileType::PNG},
      {{'I', 'I', 0x2A, 0x00}, "a.jpg", TImageFileType::TIF},
      {{'M', 'M', 0x00, 0x2A}, "a.gif", TImageFileType::TIF},
      {{'G', 'I', 'F', '8', '7', 'a'}, "a.bmp", TImageFileType::GIF},
      {{'G', 'I', 'F', '8', '9', 'a'}, "a", TImageFileType::GIF},
      {{'B', 'M', 0x36, 0x00}, "a.tif", TImageFileType::BMP},
      // Nothing known: the extension decides.
      {{}, "a.png", TImageFileType::PNG},
      {{'x', 'y', 'z'}, "a.gif", TImageFileType::GIF},
      {{'x', 'y', 'z'}, "a.txt", TImageFileType::JPEG},
      // A signature cut short is no signature.
      {{0x89, 'P', 'N', 'G'}, "a.bmp", TImageFileType::BMP},
      {{'G', 'I', 'F', '8'}, "a.tif", TImageFileType::TIF},
      {{'I', 'I', 0x2B, 0x00}, "a.png", TImageFileType::PNG},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ImageFileTypeForContent(c.head, c.path), c.type) << c.path;
}

// Each name's extension names one format while the data is another, and loading must follow the
// content. The tolerance of 2 covers the JPEG case.
TEST(ImageFileLoad, EveryFormatOpensUnderAWrongExtension) {
  TempDir dir;
  const TRaster picture = TestPattern(16, 12);
  struct Case {
    const char* name;
    const char* magickOutput;
    TImageFileType type;
  };
  for (const Case c : {Case{"really-a-png.jpg", "PNG24:", TImageFileType::PNG},
                       Case{"really-a-jpeg.png", "JPG:", TImageFileType::JPEG},
                       Case{"really-a-bmp.tif", "BMP3:", TImageFileType::BMP},
                       Case{"really-a-tiff.jpg", "TIFF:", TImageFileType::TIF},
                       Case{"really-a-png.gif", "PNG24:", TImageFileType::PNG},
                       Case{"really-a-gif.bmp", "GIF:", TImageFileType::GIF},
                       Case{"really-a-bmp", "BMP3:", TImageFileType::BMP}}) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.name;
    test::MagickWrite(picture, std::string(c.magickOutput) + path.string());
    // ImageFileTypeOfFile reads the file itself, so it must report the content's type even though
    // the extension names another.
    EXPECT_EQ(ImageFileTypeOfFile(path), c.type);
    const TLoadedImage image = LoadImageFile(path);
    ASSERT_EQ(image.raster.Width(), 16);
    ASSERT_EQ(image.raster.Height(), 12);
    EXPECT_LE(test::MaxChannelDifference(image.raster, test::MagickRead(path)), 2);
  }
}

// These bytes match no signature, so the extension picks the decoder. That decoder's failure must
// surface as EDecodeError for each of the five formats.
TEST(ImageFileLoad, UnknownContentIsADecodeErrorOfTheNamedFormat) {
  TempDir dir;
  for (const char* name : {"noise.jpg", "noise.png", "noise.tif", "noise.gif", "noise.bmp"}) {
    test::WriteBytes(dir / name, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_THROW((void)LoadImageFile(dir / name), EDecodeError) << name;
  }
}

// A missing file and a folder named like a JPEG both fail before any bytes are decoded, so they
// are file errors, not decode errors.
TEST(ImageFileLoad, FilesThatCannotBeReadAreFileErrors) {
  TempDir dir;
  EXPECT_THROW((void)LoadImageFile(dir / "missing.jpg"), EFileError);
  std::filesystem::create_directory(dir / "folder.jpg");
  EXPECT_THROW((void)LoadImageFile(dir / "folder.jpg"), EFileError);
}

// Reading an empty file succeeds, so zero bytes reach the decoder and the failure is a decode
// error, unlike the unreadable cases above.
TEST(ImageFileLoad, AnEmptyFileIsADecodeError) {
  TempDir dir;
  test::WriteBytes(dir / "empty.jpg", {});
  EXPECT_THROW((void)LoadImageFile(dir / "empty.jpg"), EDecodeError);
}

TEST(ImageFileEncode, EveryOutputFormatDecodesBackToThePicture) {
  const TRaster picture = TestPattern(64, 40);
  // Few colours, so that GIF keeps them exactly too.
  const TRaster flat = test::SolidRaster(64, 40, 12, 34, 56);
  struct Case {
    TSaveFileFormat format;
    TImageFileType type;
    const char* extension;
    bool exact;
  };
  // Lossless formats must give back exactly the same pixels. JPEG is lossy even at quality 95, so
  // only its width is checked. Each format's extension from SaveFileFormatExtension must be the
  // one listed with it.
  for (const Case c : {Case{sffJPEG, TImageFileType::JPEG, "jpg", false}, Case{sffTIFF, TImageFileType::TIF, "tif", true},
                       Case{sffPNG, TImageFileType::PNG, "png", true}, Case{sffGIF, TImageFileType::GIF, "gif", true}}) {
    SCOPED_TRACE(c.extension);
    EXPECT_STREQ(SaveFileFormatExtension(c.format), c.extension);
    const TRaster& source = c.format == sffGIF ? flat : picture;
    const TRaster back = DecodeImage(EncodeImage(source, c.format, 95), c.type);
    if (c.exact)
      EXPECT_TRUE(SamePixels(back, source));
    else
      EXPECT_EQ(back.Width(), source.Width());
  }
}

// 0 to 3 map to JPEG, TIFF, PNG and GIF in that order. Negative or larger numbers, such as -1, 4
// or 1000, fall back to JPEG.
TEST(ImageFileEncode, StoredFormatNumbersOutsideTheListMeanJpeg) {
  struct Case {
    int stored;
    TSaveFileFormat format;
  };
  for (const Case c : {Case{-1, sffJPEG}, Case{0, sffJPEG}, Case{1, sffTIFF}, Case{2, sffPNG}, Case{3, sffGIF},
                       Case{4, sffJPEG}, Case{1000, sffJPEG}})
    EXPECT_EQ(SaveFileFormatFromInt(c.stored), c.format) << c.stored;
}

} // namespace
} // namespace fq
