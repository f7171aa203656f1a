#include "imaging/Exif.h"
#include "imaging/ImageErrors.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegResolution.h"

#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fq {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TempDir;

// --- Files from the witnesses -------------------------------------------------------

std::filesystem::path MagickJpeg(const TempDir& dir, const std::string& name) {
  const auto path = dir / name;
  test::MagickWrite(test::TestPattern(32, 32), path.string());
  return path;
}

void ExifToolWrite(const std::filesystem::path& path, std::vector<std::string> args) {
  args.insert(args.begin(), "-overwrite_original");
  args.push_back(path.string());
  test::ExifTool(args);
}

// One tag as exiftool reads it, as a plain number (-n).
std::string ExifToolRead(const std::filesystem::path& path, const std::string& tag) {
  std::string value = test::ExifTool({"-s3", "-n", tag, path.string()});
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
    value.pop_back();
  return value;
}

// ImageMagick's JPEG: start of image, a 16-byte JFIF APP0 (unit 0, density 1 x 1),
// then the rest. Made once; the cases splice their own segments into it.
const Bytes& MagickJpegBytes() {
  static const Bytes bytes = [] {
    TempDir dir;
    return test::ReadBytes(MagickJpeg(dir, "base.jpg"));
  }();
  return bytes;
}

// --- EXIF segments made byte by byte, for what no writer produces --------------------

class TTiffBytes {
public:
  explicit TTiffBytes(bool bigEndian) : FBig(bigEndian) {}

  TTiffBytes& U16(std::uint32_t v) {
    if (FBig)
      FBytes.insert(FBytes.end(), {Byte(v >> 8), Byte(v)});
    else
      FBytes.insert(FBytes.end(), {Byte(v), Byte(v >> 8)});
    return *this;
  }
  TTiffBytes& U32(std::uint32_t v) {
    if (FBig)
      FBytes.insert(FBytes.end(), {Byte(v >> 24), Byte(v >> 16), Byte(v >> 8), Byte(v)});
    else
      FBytes.insert(FBytes.end(), {Byte(v), Byte(v >> 8), Byte(v >> 16), Byte(v >> 24)});
    return *this;
  }
  TTiffBytes& Header(std::uint32_t ifdOffset) {
    FBytes.insert(FBytes.end(), FBig ? std::initializer_list<std::uint8_t>{'M', 'M'} : std::initializer_list<std::uint8_t>{'I', 'I'});
    return U16(42).U32(ifdOffset);
  }
  TTiffBytes& Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    return U16(tag).U16(type).U32(count).U32(value);
  }
  // A SHORT value sits in the first two bytes of the value field.
  TTiffBytes& ShortEntry(std::uint16_t tag, std::uint16_t value) { return U16(tag).U16(3).U32(1).U16(value).U16(0); }
  TTiffBytes& Fill(std::size_t count, std::uint8_t value) {
    FBytes.insert(FBytes.end(), count, value);
    return *this;
  }
  [[nodiscard]] std::uint32_t Size() const { return static_cast<std::uint32_t>(FBytes.size()); }
  [[nodiscard]] const Bytes& Get() const { return FBytes; }

private:
  static std::uint8_t Byte(std::uint32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
  bool FBig;
  Bytes FBytes;
};

struct TResolutionIfd {
  bool bigEndian = false;
  std::uint32_t xNumerator = 300;
  std::uint32_t xDenominator = 1;
  std::uint32_t yNumerator = 300;
  std::uint32_t yDenominator = 1;
  std::uint16_t unit = 2; // inches
  // Bytes between the TIFF header and IFD0. They begin with the number 1, so that a
  // reader taking the entry count from behind the header would read one entry only.
  std::uint32_t gap = 0;
  std::optional<std::uint16_t> entryCount = std::nullopt; // the real count (3) when empty
};

// TIFF data with IFD0 = XResolution, YResolution, ResolutionUnit, as a writer lays them.
Bytes ResolutionTiff(const TResolutionIfd& ifd) {
  TTiffBytes t(ifd.bigEndian);
  const std::uint32_t ifdOffset = 8 + ifd.gap;
  t.Header(ifdOffset);
  if (ifd.gap > 0)
    t.U16(1).Fill(ifd.gap - 2, 0xAA);
  const std::uint32_t data = ifdOffset + 2 + 3 * 12 + 4;
  t.U16(ifd.entryCount.value_or(3));
  t.Entry(282, 5, 1, data).Entry(283, 5, 1, data + 8).ShortEntry(296, ifd.unit);
  t.U32(0); // no IFD1
  t.U32(ifd.xNumerator).U32(ifd.xDenominator).U32(ifd.yNumerator).U32(ifd.yDenominator);
  return t.Get();
}

Bytes Segment(std::uint8_t marker, const Bytes& payload) {
  const std::size_t length = payload.size() + 2;
  Bytes segment{0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), payload.begin(), payload.end());
  return segment;
}

Bytes ExifSegment(const Bytes& tiff) {
  Bytes payload{'E', 'x', 'i', 'f', 0, 0};
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  return Segment(0xE1, payload);
}

// A comment segment of the given total size (marker and length included), to move what
// follows to a chosen offset.
Bytes CommentSegment(std::size_t totalSize) { return Segment(0xFE, Bytes(totalSize - 4, 'c')); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The witness JPEG with segments spliced in after its JFIF APP0 (or in place of it).
Bytes JpegWith(const Bytes& segments, bool keepApp0 = true) {
  const Bytes& base = MagickJpegBytes();
  // The splice relies on ImageMagick's usual 16-byte APP0 at offset 2.
  EXPECT_TRUE(base.size() > 20 && base[2] == 0xFF && base[3] == 0xE0 && base[4] == 0 && base[5] == 16);
  Bytes bytes(base.begin(), base.begin() + (keepApp0 ? 20 : 2));
  bytes.insert(bytes.end(), segments.begin(), segments.end());
  bytes.insert(bytes.end(), base.begin() + 20, base.end());
  return bytes;
}

const Bytes kSoi{0xFF, 0xD8};

// A file made read-only while the object lives. The mode bits do not stop root, so for
// root the file is also made immutable where the file system allows it; whether writing
// is really refused is then tried, not assumed.
class TReadOnlyFile {
public:
  explicit TReadOnlyFile(std::filesystem::path path) : FPath(std::move(path)) {
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    if (geteuid() == 0) {
      try {
        test::RunProgram({"chattr", "+i", FPath.string()});
        FImmutable = true;
      } catch (const std::runtime_error&) {
        // no immutable flag here: Enforced() tells
      }
    }
  }
  ~TReadOnlyFile() {
    if (FImmutable) {
      try {
        test::RunProgram({"chattr", "-i", FPath.string()});
      } catch (const std::runtime_error&) {
        // the temporary folder then stays behind; nothing more to do
      }
    }
  }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;

  [[nodiscard]] bool Enforced() const {
    std::FILE* file = std::fopen(FPath.c_str(), "r+b");
    if (file == nullptr)
      return true;
    std::fclose(file);
    return false;
  }

private:
  std::filesystem::path FPath;
  bool FImmutable = false;
};

struct TExifResult {
  bool valid;
  std::uint32_t x;
  std::uint32_t y;
  bool swap;
};

void ExpectExif(const TExif& exif, const TExifResult& expected) {
  EXPECT_EQ(exif.Valid(), expected.valid);
  EXPECT_EQ(exif.XResolution(), expected.x);
  EXPECT_EQ(exif.YResolution(), expected.y);
  EXPECT_EQ(exif.Swap(), expected.swap);
}

// --- EXIF ----------------------------------------------------------------------------

// Resolutions written by exiftool, read back by the reader, by file and from the bytes.
TEST(ExifTest, ReadsWhatExifToolWrote) {
  struct TCase {
    const char* name;
    std::vector<std::string> exifTool;
    bool keepApp0;
    TExifResult expected;
    int dpi;
  };
  const std::vector<TCase> cases{
      {"300/1 inches, II",
       {"-ExifByteOrder=Little-endian", "-EXIF:XResolution=300", "-EXIF:YResolution=300", "-EXIF:ResolutionUnit=inches"},
       true, {true, 300, 300, false}, 300},
      {"72/1 inches, II",
       {"-ExifByteOrder=Little-endian", "-EXIF:XResolution=72", "-EXIF:YResolution=72", "-EXIF:ResolutionUnit=inches"},
       true, {true, 72, 72, false}, 72},
      {"300/1 inches, MM",
       {"-ExifByteOrder=Big-endian", "-EXIF:XResolution=300", "-EXIF:YResolution=300", "-EXIF:ResolutionUnit=inches"},
       true, {true, 300, 300, true}, 300},
      {"X and Y differ: the larger counts",
       {"-ExifByteOrder=Big-endian", "-EXIF:XResolution=300", "-EXIF:YResolution=600", "-EXIF:ResolutionUnit=inches"},
       true, {true, 300, 600, true}, 600},
      // 118 dots per cm = 299.72 dots per inch.
      {"118 per centimetre, II",
       {"-ExifByteOrder=Little-endian", "-EXIF:XResolution=118", "-EXIF:YResolution=118", "-EXIF:ResolutionUnit=cm"},
       true, {true, 300, 300, false}, 300},
      // 40 dots per cm = 101.6 dots per inch.
      {"40 per centimetre, MM",
       {"-ExifByteOrder=Big-endian", "-EXIF:XResolution=40", "-EXIF:YResolution=40", "-EXIF:ResolutionUnit=cm"},
       true, {true, 102, 102, true}, 102},
      {"no unit: taken as inches",
       {"-ExifByteOrder=Little-endian", "-EXIF:XResolution=200", "-EXIF:YResolution=200", "-EXIF:ResolutionUnit=None"},
       true, {true, 200, 200, false}, 200},
      {"APP1 right after the start of image (no JFIF APP0)",
       {"-ExifByteOrder=Little-endian", "-EXIF:XResolution=150", "-EXIF:YResolution=150", "-EXIF:ResolutionUnit=inches"},
       false, {true, 150, 150, false}, 150},
      // The JFIF header says 300 here; the EXIF block comes first.
      {"EXIF before JFIF",
       {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=300", "-JFIF:YResolution=300", "-ExifByteOrder=Big-endian",
        "-EXIF:XResolution=72", "-EXIF:YResolution=72", "-EXIF:ResolutionUnit=inches"},
       true, {true, 72, 72, true}, 72},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = MagickJpeg(dir, "photo.jpg");
    if (!c.keepApp0)
      ExifToolWrite(path, {"-JFIF:all="});
    ExifToolWrite(path, c.exifTool);
    const Bytes bytes = test::ReadBytes(path);
    ASSERT_EQ(bytes[2] == 0xFF && bytes[3] == 0xE0, c.keepApp0);

    TExif exif;
    exif.ReadFromFile(path);
    ExpectExif(exif, c.expected);
    TExif fromBytes;
    fromBytes.ReadFromBytes(bytes);
    ExpectExif(fromBytes, c.expected);
    EXPECT_EQ(ReadImageDPI(path), c.dpi);
    EXPECT_EQ(ImageDPIFromBytes(bytes), c.dpi);
  }
}

// The value of the rational counts, not its numerator. exiftool writes 301 as 301/1;
// the test patches both rationals to the wanted numerator and denominator, and
// exiftool's reading of the patched file shows that the right bytes were hit.
TEST(ExifTest, ResolutionIsTheRationalsValueRoundedHalfToEven) {
  struct TCase {
    std::uint32_t numerator;
    std::uint32_t denominator;
    const char* exifToolSays;
    std::uint32_t expected;
  };
  const std::vector<TCase> cases{
      {3000, 10, "300", 300}, {2999, 10, "299.9", 300}, {601, 2, "300.5", 300},
      {603, 2, "301.5", 302}, {72, 1, "72", 72},        {1, 3, "0.3333333333", 0},      {3000, 0, "inf", 0},
  };
  for (const bool bigEndian : {false, true}) {
    TempDir dir;
    const auto path = MagickJpeg(dir, "photo.jpg");
    ExifToolWrite(path, {bigEndian ? "-ExifByteOrder=Big-endian" : "-ExifByteOrder=Little-endian",
                         "-EXIF:XResolution=301", "-EXIF:YResolution=301", "-EXIF:ResolutionUnit=inches"});
    const Bytes written = test::ReadBytes(path);
    const TTiffBytes pattern = TTiffBytes(bigEndian).U32(301).U32(1);
    std::vector<std::size_t> places;
    for (auto it = written.begin();
         (it = std::search(it, written.end(), pattern.Get().begin(), pattern.Get().end())) != written.end(); ++it)
      places.push_back(static_cast<std::size_t>(it - written.begin()));
    ASSERT_EQ(places.size(), 2U);

    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator) + (bigEndian ? " MM" : " II"));
      Bytes patched = written;
      const TTiffBytes rational = TTiffBytes(bigEndian).U32(c.numerator).U32(c.denominator);
      for (const std::size_t at : places)
        std::copy(rational.Get().begin(), rational.Get().end(), patched.begin() + static_cast<std::ptrdiff_t>(at));
      test::WriteBytes(path, patched);
      ASSERT_EQ(ExifToolRead(path, "-EXIF:XResolution"), c.exifToolSays);

      TExif exif;
      exif.ReadFromBytes(patched);
      ExpectExif(exif, {true, c.expected, c.expected, bigEndian});
    }
  }
}

// Cases no writer produces, built byte by byte into the witness JPEG after its APP0.
TEST(ExifTest, ReadsBuiltBlocks) {
  Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c', 'o',
            'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0};
  const std::string packet = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><tiff:XResolution>300</tiff:XResolution></x:xmpmeta>";
  xmp.insert(xmp.end(), packet.begin(), packet.end());
  Bytes badOrder = ResolutionTiff({});
  badOrder[0] = 'I';
  badOrder[1] = 'M';
  Bytes badMagic = ResolutionTiff({});
  badMagic[2] = 43;
  Bytes badSignature = ExifSegment(ResolutionTiff({}));
  badSignature[7] = 'x'; // "Exix\0\0" before good TIFF data
  Bytes app2 = ExifSegment(ResolutionTiff({}));
  app2[1] = 0xE2;

  struct TCase {
    const char* name;
    Bytes segment;
    TExifResult expected;
  };
  const std::vector<TCase> cases{
      {"plain II", ExifSegment(ResolutionTiff({})), {true, 300, 300, false}},
      {"plain MM", ExifSegment(ResolutionTiff({.bigEndian = true})), {true, 300, 300, true}},
      // The count is read where IFD0 really starts, not behind the header.
      {"IFD0 not at offset 8", ExifSegment(ResolutionTiff({.xNumerator = 200, .yNumerator = 400, .gap = 12})),
       {true, 200, 400, false}},
      {"IFD0 not at offset 8, MM",
       ExifSegment(ResolutionTiff({.bigEndian = true, .xNumerator = 200, .yNumerator = 400, .gap = 30})),
       {true, 200, 400, true}},
      {"no entries", ExifSegment(ResolutionTiff({.entryCount = 0})), {true, 0, 0, false}},
      {"one entry", ExifSegment(ResolutionTiff({.yNumerator = 600, .entryCount = 1})), {true, 300, 0, false}},
      {"zero denominator", ExifSegment(ResolutionTiff({.xDenominator = 0, .yNumerator = 150})), {true, 0, 150, false}},
      // 118.5 per cm = 300.99 per inch: rounding the centimetres first would give 300.
      {"centimetres rounded once", ExifSegment(ResolutionTiff({.xNumerator = 1185, .xDenominator = 10, .unit = 3})),
       {true, 301, 762, false}},
      // 25 per cm = 63.5 per inch, 75 per cm = 190.5 per inch: ties to even.
      {"centimetres, ties", ExifSegment(ResolutionTiff({.bigEndian = true, .xNumerator = 25, .yNumerator = 75, .unit = 3})),
       {true, 64, 190, true}},
      {"largest rational", ExifSegment(ResolutionTiff({.xNumerator = 0xFFFFFFFF})), {true, 0xFFFFFFFF, 300, false}},
      {"largest rational in centimetres", ExifSegment(ResolutionTiff({.xNumerator = 0xFFFFFFFF, .unit = 3})),
       {true, 0xFFFFFFFF, 762, false}},
      {"XMP packet in APP1", Segment(0xE1, xmp), {true, 0, 0, false}},
      {"EXIF signature damaged", badSignature, {true, 0, 0, false}},
      {"unknown byte order", ExifSegment(badOrder), {true, 0, 0, false}},
      {"TIFF number not 42", ExifSegment(badMagic), {true, 0, 0, false}},
      {"APP2 instead of APP1", app2, {false, 0, 0, false}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExif exif;
    exif.ReadFromBytes(JpegWith(c.segment));
    ExpectExif(exif, c.expected);
  }
  EXPECT_EQ(ImageDPIFromBytes(JpegWith(ExifSegment(ResolutionTiff({.xNumerator = 0xFFFFFFFF})))),
            std::numeric_limits<int>::max());
}

// exiftool reads the built blocks as the reader does, so the builder lays out real EXIF.
TEST(ExifTest, BuiltBlocksAreReadTheSameByExifTool) {
  TempDir dir;
  const auto path = dir / "built.jpg";
  test::WriteBytes(path, JpegWith(ExifSegment(ResolutionTiff({.xNumerator = 200, .yNumerator = 400, .gap = 12}))));
  EXPECT_EQ(ExifToolRead(path, "-EXIF:XResolution"), "200");
  EXPECT_EQ(ExifToolRead(path, "-EXIF:YResolution"), "400");
  test::WriteBytes(path, JpegWith(ExifSegment(ResolutionTiff({.bigEndian = true, .xNumerator = 1185, .xDenominator = 10, .unit = 3}))));
  EXPECT_EQ(ExifToolRead(path, "-EXIF:XResolution"), "118.5");
  EXPECT_EQ(ExifToolRead(path, "-EXIF:ResolutionUnit"), "3");
}

// The APP1 marker is taken where it is looked for: at offset 2, at offset 20 after an
// APP0, or by 2-byte steps from there on, at most 1001 of them, at one parity only.
TEST(ExifTest, FindsApp1OnlyWhereItLooks) {
  const Bytes app1 = ExifSegment(ResolutionTiff({}));
  const Bytes app0(MagickJpegBytes().begin() + 2, MagickJpegBytes().begin() + 20);
  struct TCase {
    const char* name;
    Bytes bytes;
    bool found;
  };
  // After an APP0 the steps start at offset 29; without one, at offset 11.
  const std::vector<TCase> cases{
      {"at 2", Concat({kSoi, app1}), true},
      {"at 20 after APP0", Concat({kSoi, app0, app1}), true},
      {"at 29, the first step", Concat({kSoi, app0, CommentSegment(9), app1}), true},
      {"at 31", Concat({kSoi, app0, CommentSegment(11), app1}), true},
      {"at 30, the other parity", Concat({kSoi, app0, CommentSegment(10), app1}), false},
      {"at 29 + 2 * 1000, the last step", Concat({kSoi, app0, CommentSegment(9 + 2000), app1}), true},
      {"at 29 + 2 * 1001, too far", Concat({kSoi, app0, CommentSegment(9 + 2002), app1}), false},
      {"at 11 without APP0", Concat({kSoi, CommentSegment(9), app1}), true},
      {"at 12 without APP0", Concat({kSoi, CommentSegment(10), app1}), false},
      {"at 11 + 2 * 1000 without APP0", Concat({kSoi, CommentSegment(9 + 2000), app1}), true},
      {"no APP1 before the end", Concat({kSoi, app0, CommentSegment(101)}), false},
      {"no APP1, odd length", Concat({kSoi, app0, CommentSegment(100)}), false},
      {"not a JPEG", Concat({Bytes{0x89, 'P', 'N', 'G'}, app0, app1}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExif exif;
    exif.ReadFromBytes(c.bytes);
    ExpectExif(exif, c.found ? TExifResult{true, 300, 300, false} : TExifResult{false, 0, 0, false});
  }
}

// Offsets and counts from the file are checked: what points outside ends in EDecodeError.
TEST(ExifTest, RejectsBlocksPointingOutsideTheFile) {
  const auto withIfd = [](std::uint32_t ifdOffset) {
    Bytes tiff = ResolutionTiff({});
    tiff[4] = static_cast<std::uint8_t>(ifdOffset);
    tiff[5] = static_cast<std::uint8_t>(ifdOffset >> 8);
    tiff[6] = static_cast<std::uint8_t>(ifdOffset >> 16);
    tiff[7] = static_cast<std::uint8_t>(ifdOffset >> 24);
    return Concat({kSoi, ExifSegment(tiff)});
  };
  const Bytes wellFormed = Concat({kSoi, ExifSegment(ResolutionTiff({}))});
  const std::uint32_t tiffSize = static_cast<std::uint32_t>(ResolutionTiff({}).size());
  // The file ends with the entries: a count beyond them runs off the end, no tag 0 stops it.
  TTiffBytes manyEntries(false);
  manyEntries.Header(8).U16(0xFFFF);
  for (int i = 0; i < 5; ++i)
    manyEntries.Entry(0x010F, 2, 4, 0x20202020);
  TTiffBytes rationalOutside(true);
  rationalOutside.Header(8).U16(1).Entry(282, 5, 1, 0xFFFFFFFF);
  TTiffBytes rationalHalfOutside(false);
  rationalHalfOutside.Header(8).U16(1).Entry(282, 5, 1, 8 + 2 + 12 + 4).U32(0).U32(300);

  struct TCase {
    const char* name;
    Bytes bytes;
  };
  const std::vector<TCase> cases{
      {"empty", {}},
      {"one byte", {0xFF}},
      {"start of image only", kSoi},
      {"short first segment", {0xFF, 0xD8, 0xFF, 0xE1, 0x00}},
      {"APP0 cut before offset 29", Bytes(MagickJpegBytes().begin(), MagickJpegBytes().begin() + 28)},
      {"APP1 marker found with fewer than 9 bytes after it",
       Concat({kSoi, Bytes(MagickJpegBytes().begin() + 2, MagickJpegBytes().begin() + 20), CommentSegment(9), {0xFF, 0xE1, 0, 8}})},
      {"TIFF header cut", Bytes(wellFormed.begin(), wellFormed.begin() + 16)},
      {"IFD0 offset past the end", withIfd(0xFFFFFFF0)},
      {"IFD0 offset at the end", withIfd(tiffSize)},
      {"IFD0 offset one byte before the end", withIfd(tiffSize - 1)},
      {"entry count beyond the file", Concat({kSoi, ExifSegment(manyEntries.Get())})},
      {"rational offset past the end", Concat({kSoi, ExifSegment(rationalOutside.Get())})},
      {"denominator past the end", Concat({kSoi, ExifSegment(rationalHalfOutside.Get())})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TExif exif;
    EXPECT_THROW(exif.ReadFromBytes(c.bytes), EDecodeError);
    EXPECT_THROW((void)ImageDPIFromBytes(c.bytes), EDecodeError);
  }
  // The same offsets inside the file are fine.
  TExif exif;
  exif.ReadFromBytes(withIfd(8));
  ExpectExif(exif, {true, 300, 300, false});
}

// A file cut anywhere in its header area either fails with EDecodeError or, once
// everything the reader follows is in, gives the full answer; never half of it.
TEST(ExifTest, TruncatedFilesFailUntilTheBlockIsWhole) {
  for (const char* order : {"-ExifByteOrder=Little-endian", "-ExifByteOrder=Big-endian"}) {
    SCOPED_TRACE(order);
    TempDir dir;
    const auto path = MagickJpeg(dir, "photo.jpg");
    ExifToolWrite(path, {order, "-EXIF:XResolution=300", "-EXIF:YResolution=300", "-EXIF:ResolutionUnit=inches",
                         "-EXIF:Make=Witness", "-EXIF:Artist=Somebody"});
    const Bytes bytes = test::ReadBytes(path);
    ASSERT_EQ(bytes[20], 0xFF);
    ASSERT_EQ(bytes[21], 0xE1);
    const std::size_t app1End = 22 + (std::size_t{bytes[22]} << 8 | bytes[23]);

    std::optional<std::size_t> firstWhole;
    for (std::size_t length = 0; length <= app1End + 16; ++length) {
      SCOPED_TRACE(length);
      const std::span<const std::uint8_t> cut(bytes.data(), length);
      TExif exif;
      try {
        exif.ReadFromBytes(cut);
      } catch (const EDecodeError&) {
        EXPECT_FALSE(firstWhole) << "failed after a shorter cut succeeded";
        EXPECT_THROW((void)ImageDPIFromBytes(cut), EDecodeError);
        continue;
      }
      if (!firstWhole)
        firstWhole = length;
      ExpectExif(exif, {true, 300, 300, std::string(order).find("Big") != std::string::npos});
      EXPECT_EQ(ImageDPIFromBytes(cut), 300);
    }
    ASSERT_TRUE(firstWhole);
    EXPECT_GT(*firstWhole, 40U); // the TIFF header ends at offset 40
    EXPECT_LE(*firstWhole, app1End);
  }
}

TEST(ExifTest, ReadFromFileKeepsFieldsForAMissingFileAndReadFromBytesClearsThem) {
  TempDir dir;
  const auto path = MagickJpeg(dir, "photo.jpg");
  ExifToolWrite(path, {"-ExifByteOrder=Big-endian", "-EXIF:XResolution=300", "-EXIF:YResolution=200"});
  TExif exif;
  exif.ReadFromFile(path);
  ExpectExif(exif, {true, 300, 200, true});
  exif.ReadFromFile(dir / "missing.jpg");
  ExpectExif(exif, {true, 300, 200, true});
  exif.ReadFromBytes(test::ReadBytes(MagickJpeg(dir, "plain.jpg")));
  ExpectExif(exif, {false, 0, 0, false});
  exif.ReadFromFile(path);
  exif.ReadFromFile(MagickJpeg(dir, "plain2.jpg"));
  ExpectExif(exif, {false, 0, 0, false});
}

// IFD0 far into a large file: the readers of files must reach it like the byte readers.
TEST(ExifTest, FollowsOffsetsFarIntoTheFile) {
  const std::uint32_t farOffset = 300000;
  TTiffBytes header(false);
  header.Header(farOffset);
  const Bytes segment = ExifSegment(header.Get());
  const Bytes jpeg = JpegWith(segment, false);
  const std::size_t tiffStart = 2 + 10;
  ASSERT_LT(jpeg.size(), tiffStart + farOffset);
  Bytes bytes = jpeg;
  bytes.resize(tiffStart + farOffset, 0);
  TTiffBytes farIfd(false);
  const std::uint32_t data = farOffset + 2 + 3 * 12 + 4;
  farIfd.U16(3).Entry(282, 5, 1, data).Entry(283, 5, 1, data + 8).ShortEntry(296, 2).U32(0);
  farIfd.U32(1200).U32(1).U32(1200).U32(1);
  bytes.insert(bytes.end(), farIfd.Get().begin(), farIfd.Get().end());

  TempDir dir;
  const auto path = dir / "far.jpg";
  test::WriteBytes(path, bytes);
  TExif exif;
  exif.ReadFromFile(path);
  ExpectExif(exif, {true, 1200, 1200, false});
  EXPECT_EQ(ReadImageDPI(path), 1200);
  EXPECT_EQ(ImageDPIFromBytes(bytes), 1200);

  // Cut before the rationals: the whole file is read and still falls short.
  bytes.resize(bytes.size() - 4);
  test::WriteBytes(path, bytes);
  EXPECT_THROW(exif.ReadFromFile(path), EDecodeError);
  EXPECT_THROW((void)ReadImageDPI(path), EDecodeError);
}

// --- JFIF ----------------------------------------------------------------------------

// Densities written into the JFIF header by exiftool, in files without EXIF.
TEST(JfifTest, ReadsTheDensityOfTheHeader) {
  struct TCase {
    const char* unit;
    int x;
    int y;
    int expected;
  };
  const std::vector<TCase> cases{
      {"inches", 300, 300, 300}, {"None", 1, 1, 96},     {"inches", 72, 72, 96},
      {"inches", 150, 200, 200}, {"None", 300, 300, 300}, // no unit: the numbers as they are
      {"cm", 118, 118, 300},                            // 299.72 per inch
      {"cm", 37, 20, 96},                               // 93.98 per inch, under the floor
      {"cm", 40, 40, 102},                              // 101.6 per inch
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.x) + " x " + std::to_string(c.y));
    TempDir dir;
    const auto path = MagickJpeg(dir, "photo.jpg");
    ExifToolWrite(path, {std::string("-JFIF:ResolutionUnit=") + c.unit, "-JFIF:XResolution=" + std::to_string(c.x),
                         "-JFIF:YResolution=" + std::to_string(c.y)});
    const Bytes bytes = test::ReadBytes(path);
    TExif exif;
    exif.ReadFromBytes(bytes);
    ASSERT_FALSE(exif.Valid());
    EXPECT_EQ(ReadImageDPI(path), c.expected);
    EXPECT_EQ(ImageDPIFromBytes(bytes), c.expected);
  }
}

// An EXIF block without a usable resolution says nothing: the JFIF header decides.
TEST(JfifTest, TakesOverWhenExifHasNoResolution) {
  struct TCase {
    const char* name;
    std::vector<std::string> exifTool;
    int expected;
  };
  const std::vector<TCase> cases{
      {"JFIF 150 dpi",
       {"-JFIF:ResolutionUnit=inches", "-JFIF:XResolution=150", "-JFIF:YResolution=150"},
       150},
      {"JFIF without unit, 1 x 1", {"-JFIF:ResolutionUnit=None", "-JFIF:XResolution=1", "-JFIF:YResolution=1"}, 96},
      {"no JFIF header", {"-JFIF:all="}, 96},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = MagickJpeg(dir, "photo.jpg");
    ExifToolWrite(path, c.exifTool);
    ExifToolWrite(path, {"-EXIF:Make=Witness", "-EXIF:XResolution=", "-EXIF:YResolution=", "-EXIF:ResolutionUnit="});
    ASSERT_EQ(ExifToolRead(path, "-EXIF:Make"), "Witness");
    ASSERT_EQ(ExifToolRead(path, "-EXIF:XResolution"), "");
    TExif exif;
    exif.ReadFromFile(path);
    ExpectExif(exif, {true, 0, 0, true});
    EXPECT_EQ(ReadImageDPI(path), c.expected);
  }
  // The same for an XMP packet and for a zero denominator (built blocks).
  const Bytes xmp = Segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0});
  EXPECT_EQ(ImageDPIFromBytes(JpegWith(xmp)), 96);
  EXPECT_EQ(ImageDPIFromBytes(JpegWith(ExifSegment(ResolutionTiff({.xDenominator = 0, .yDenominator = 0})))), 96);
}

// The fields of a header found near the end of the first 50 bytes must be in the file.
TEST(JfifTest, RejectsAHeaderCutShort) {
  Bytes bytes(40, 'x');
  const Bytes header{'J', 'F', 'I', 'F', 0, 1, 2, 1, 0x01, 0x2C, 0x00, 0xC8};
  bytes.insert(bytes.end(), header.begin(), header.end());
  EXPECT_EQ(ImageDPIFromBytes(bytes), 300);
  for (std::size_t cut = 1; cut <= 5; ++cut) {
    SCOPED_TRACE(cut);
    EXPECT_THROW((void)ImageDPIFromBytes(std::span<const std::uint8_t>(bytes.data(), bytes.size() - cut)), EDecodeError);
  }
  // A signature that begins past byte 45 does not end within the first 50 bytes.
  Bytes late(46, 'x');
  late.insert(late.end(), header.begin(), header.end());
  EXPECT_EQ(ImageDPIFromBytes(late), 96);
}

// WriteJfifDensity changes the five density bytes and nothing else.
TEST(JfifTest, WritesTheDensityIntoTheHeader) {
  struct TCase {
    int x;
    int y;
    Bytes expected; // bytes j+7 ... j+11
    const char* exifToolX;
    const char* exifToolY;
  };
  const std::vector<TCase> cases{
      {600, 600, {0x01, 0x02, 0x58, 0x02, 0x58}, "600", "600"},
      {70000, 70000, {0x01, 0x11, 0x70, 0x11, 0x70}, "4464", "4464"}, // 70000 - 65536
      {300, 150, {0x01, 0x01, 0x2C, 0x00, 0x96}, "300", "150"},
  };
  enum TSource { kMagick, kMagickWithExif, kOwnEncoder };
  for (const TSource source : {kMagick, kMagickWithExif, kOwnEncoder}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.x) + " from source " + std::to_string(source));
      TempDir dir;
      const auto path = source == kOwnEncoder ? dir / "photo.jpg" : MagickJpeg(dir, "photo.jpg");
      if (source == kOwnEncoder)
        test::WriteBytes(path, EncodeJpeg(test::TestPattern(32, 32), 90));
      // An EXIF block without resolution tags, which the stamp must not disturb.
      if (source == kMagickWithExif)
        ExifToolWrite(path, {"-EXIF:Make=Witness", "-EXIF:XResolution=", "-EXIF:YResolution=", "-EXIF:ResolutionUnit="});
      const Bytes before = test::ReadBytes(path);
      const std::size_t j = 6;
      ASSERT_EQ(std::string(before.begin() + j, before.begin() + j + 4), "JFIF");

      WriteJfifDensity(path, c.x, c.y);
      const Bytes after = test::ReadBytes(path);
      ASSERT_EQ(after.size(), before.size());
      EXPECT_EQ(Bytes(after.begin() + j + 7, after.begin() + j + 12), c.expected);
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (i < j + 7 || i >= j + 12) {
          ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
      }
      EXPECT_EQ(ExifToolRead(path, "-JFIF:ResolutionUnit"), "1");
      EXPECT_EQ(ExifToolRead(path, "-JFIF:XResolution"), c.exifToolX);
      EXPECT_EQ(ExifToolRead(path, "-JFIF:YResolution"), c.exifToolY);
      EXPECT_EQ(ReadImageDPI(path), std::max({96, std::stoi(c.exifToolX), std::stoi(c.exifToolY)}));
    }
  }
}

TEST(JfifTest, WriteLeavesFilesWithoutHeaderAlone) {
  TempDir dir;
  const auto jpeg = MagickJpeg(dir, "bare.jpg");
  ExifToolWrite(jpeg, {"-JFIF:all="});
  const auto png = dir / "picture.png";
  test::MagickWrite(test::TestPattern(16, 16), png.string());
  for (const auto& path : {jpeg, png}) {
    SCOPED_TRACE(path.filename().string());
    const Bytes before = test::ReadBytes(path);
    WriteJfifDensity(path, 600, 600);
    EXPECT_EQ(test::ReadBytes(path), before);
  }
  EXPECT_THROW(WriteJfifDensity(dir / "missing.jpg", 600, 600), EFileError);
  EXPECT_THROW(WriteJfifDensity(dir.Path(), 600, 600), EFileError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.jpg"));
}

TEST(JfifTest, WriteFailsOnAReadOnlyFile) {
  TempDir dir;
  const auto path = MagickJpeg(dir, "photo.jpg");
  const Bytes before = test::ReadBytes(path);
  const TReadOnlyFile readOnly(path);
  if (!readOnly.Enforced())
    GTEST_SKIP() << "this user may write to read-only files here";
  EXPECT_THROW(WriteJfifDensity(path, 600, 600), EFileError);
  EXPECT_EQ(test::ReadBytes(path), before);
}

// StampJfifDensity on bytes: the signature must begin within the first 46 bytes and its
// density fields must lie inside the span.
TEST(JfifTest, StampsOnlyAWholeHeaderNearTheStart) {
  const Bytes signature{'J', 'F', 'I', 'F', 0};
  struct TCase {
    const char* name;
    std::size_t at; // where the signature starts
    std::size_t size;
    bool stamped;
  };
  const std::vector<TCase> cases{
      {"at 0", 0, 12, true},           {"at 6, in a file", 6, 200, true},
      {"at 45, the last place", 45, 57, true}, {"at 46, too late", 46, 80, false},
      {"fields cut by one byte", 45, 56, false}, {"fields cut after the unit", 0, 8, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes(c.size, 0x55);
    std::copy(signature.begin(), signature.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
    Bytes expected = bytes;
    if (c.stamped) {
      const Bytes fields{0x01, 0x04, 0xB0, 0x02, 0x58}; // 1200, 600
      std::copy(fields.begin(), fields.end(), expected.begin() + static_cast<std::ptrdiff_t>(c.at + 7));
    }
    EXPECT_EQ(StampJfifDensity(bytes, 1200, 600), c.stamped);
    EXPECT_EQ(bytes, expected);
  }
  Bytes none(60, 0x55);
  EXPECT_FALSE(StampJfifDensity(none, 300, 300));
  EXPECT_EQ(none, Bytes(60, 0x55));
}

// --- Files of every kind ---------------------------------------------------------------

TEST(ImageDpiTest, OtherFormatsGive96) {
  struct TCase {
    const char* file;
    std::vector<std::string> options;
  };
  // They carry 300 dpi in their own records; only JPEG records are read.
  const std::vector<TCase> cases{
      {"picture.png", {"-units", "PixelsPerInch", "-density", "300"}},
      {"picture.gif", {}},
      {"picture.tif", {"-units", "PixelsPerInch", "-density", "300"}},
      {"picture.bmp", {"-units", "PixelsPerInch", "-density", "300"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir dir;
    const auto path = dir / c.file;
    test::MagickWrite(test::TestPattern(16, 16), path.string(), c.options);
    EXPECT_EQ(ReadImageDPI(path), 96);
    EXPECT_EQ(ImageDPIFromBytes(test::ReadBytes(path)), 96);
    TExif exif;
    exif.ReadFromFile(path);
    EXPECT_FALSE(exif.Valid());
  }
}

TEST(ImageDpiTest, ReadsAReadOnlyJpeg) {
  TempDir dir;
  const auto exifPath = MagickJpeg(dir, "exif.jpg");
  ExifToolWrite(exifPath, {"-EXIF:XResolution=300", "-EXIF:YResolution=300", "-EXIF:ResolutionUnit=inches",
                           "-JFIF:XResolution=100", "-JFIF:YResolution=100", "-JFIF:ResolutionUnit=inches"});
  const auto jfifPath = MagickJpeg(dir, "jfif.jpg");
  ExifToolWrite(jfifPath, {"-JFIF:XResolution=150", "-JFIF:YResolution=150", "-JFIF:ResolutionUnit=inches"});
  const TReadOnlyFile exifReadOnly(exifPath);
  const TReadOnlyFile jfifReadOnly(jfifPath);
  if (!exifReadOnly.Enforced() || !jfifReadOnly.Enforced())
    GTEST_SKIP() << "this user may write to read-only files here";
  EXPECT_EQ(ReadImageDPI(exifPath), 300);
  EXPECT_EQ(ReadImageDPI(jfifPath), 150);
}

TEST(ImageDpiTest, MissingFileIsAFileError) {
  TempDir dir;
  EXPECT_THROW((void)ReadImageDPI(dir / "missing.jpg"), EFileError);
  EXPECT_THROW((void)ReadImageDPI(dir.Path()), EFileError);
}

} // namespace
} // namespace fq
