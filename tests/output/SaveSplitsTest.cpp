// What saving rests on: the extension of the output format, where a split is written,
// and the whole scan as one JPEG.
#include "output/SaveSplits.h"
#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"
#include "support/SaveFixtures.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;
using test::TwoBlockScan;
using test::UnsavedSplitAt;

TEST(ChangeExtension, ReplacesTheTextAfterTheLastDot) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  // Only the text after the last dot is replaced. A name with no dot, or an empty name, comes back
  // unchanged. A trailing dot gets the extension appended, and a name that is only an extension
  // keeps its leading dot.
  const std::vector<Case> cases{
      {"x_1.jpg", "png", "x_1.png"}, {"photo", "png", "photo"},   {"a.b.jpg", "tif", "a.b.tif"},
      {"trailing.", "gif", "trailing.gif"}, {".jpg", "png", ".png"}, {"", "jpg", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChangeExtension(c.name, c.extension), c.expected) << c.name;
}

TEST(ChangeExtension, ConfirmingAFormatRenamesAndChecksEverySplit) {
  test::TempDir folder;
  test::WriteBytes(folder / "x_2.png", {1});
  TNamingContext context;
  context.outputFolder = folder.Path();
  context.outputFormat = sffPNG;
  // x_2.png already exists in the folder, so after the switch to PNG the third split is found
  // taken while the first is available. The dotless photo keeps its name.
  TSplitList splits{UnsavedSplitAt(35, 30, 20, 16, "x_1.jpg"), UnsavedSplitAt(50, 30, 20, 16, "photo"),
                    UnsavedSplitAt(65, 30, 20, 16, "x_2.jpg")};
  ApplyOutputFormat(splits, sffPNG, context);
  EXPECT_EQ(splits[0].filename, "x_1.png");
  EXPECT_EQ(splits[0].nameinfo, fnAvailable);
  EXPECT_EQ(splits[1].filename, "photo");
  EXPECT_EQ(splits[2].filename, "x_2.png");
  EXPECT_EQ(splits[2].nameinfo, fnTaken);
}

// A trailing separator on the folder is not doubled, and an empty folder leaves the bare name.
// ScanFileName trims the spaces around the base before adding .jpg.
TEST(SaveSplits, TargetPathJoinsFolderAndNameWithOneSeparator) {
  EXPECT_EQ(SplitTargetPath("/photos", "a_1.jpg"), fs::path("/photos/a_1.jpg"));
  EXPECT_EQ(SplitTargetPath("/photos/", "a_1.jpg"), fs::path("/photos/a_1.jpg"));
  EXPECT_EQ(SplitTargetPath("", "a_1.jpg"), fs::path("a_1.jpg"));
  EXPECT_EQ(ScanFileName("/photos", "  FQ00017 "), fs::path("/photos/FQ00017.jpg"));
}

TEST(SaveScan, WholeScanAsJpegWithItsResolution) {
  test::TempDir folder;
  const fs::path target = ScanFileName(folder.Path(), "scan 1");
  test::WriteBytes(target, {'o', 'l', 'd'});
  const TRaster scan = TwoBlockScan();
  // Only a file the caller agreed to replace is replaced; any other stays as it is.
  EXPECT_THROW(SaveScan(scan, 600, target, 90), ETargetTaken);
  EXPECT_EQ(test::FileText(target), "old");
  // IdentifyFile records the file as it is now. Writing newer bytes afterwards makes that record
  // stale, so the save using it is refused and the newer file is kept.
  const std::optional<TFileIdentity> agreed = IdentifyFile(target);
  test::WriteBytes(target, {'n', 'e', 'w', 'e', 'r'});
  EXPECT_THROW(SaveScan(scan, 600, target, 90, {}, agreed), ETargetTaken);
  EXPECT_EQ(test::FileText(target), "newer");
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"scan 1.jpg"});
  // With an identity taken just before the call, the save replaces the file and returns true;
  // ExifTool then reads 600 for both resolutions.
  EXPECT_TRUE(SaveScan(scan, 600, target, 90, {}, IdentifyFile(target)));
  EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-XResolution", "-YResolution", target.string()}), "600\n600\n");
  const TRaster back = test::MagickRead(target);
  ASSERT_EQ(back.Width(), 200);
  ASSERT_EQ(back.Height(), 120);
  // JPEG blurs the sharp block edges; inside the blocks and on the bed the colours hold.
  for (const auto& [x, y] : {std::pair{50, 35}, std::pair{140, 85}, std::pair{5, 5}, std::pair{190, 110}})
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(back.Row(y)[3 * x + channel], scan.Row(y)[3 * x + channel], 6)
          << test::PixelText(back, x, y) << " for " << test::PixelText(scan, x, y);

  // An empty raster is not written and the call returns false. A target in a folder that does not
  // exist throws EFileError instead.
  EXPECT_FALSE(SaveScan(TRaster(), 600, folder / "empty.jpg", 90));
  EXPECT_FALSE(fs::exists(folder / "empty.jpg"));
  EXPECT_THROW(SaveScan(scan, 600, folder / "missing" / "x.jpg", 90), EFileError);
}

} // namespace
} // namespace fq
