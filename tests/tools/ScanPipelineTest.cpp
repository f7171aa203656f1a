#include "ScanPipeline.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;

// Each scan comes out in its place, decoded as LoadImageFile decodes it, while the one
// after it loads; a scan that cannot be read or decoded throws its own error at its own
// turn, and the scans after it still come.
TEST(ScanPipeline, EachScanInItsPlaceWithItsOwnError) {
  test::TempDir dir;
  const std::vector<fs::path> files{dir / "a.png", dir / "broken.jpg", dir / "b.bmp", dir / "missing.jpg",
                                    dir / "c.png"};
  test::WriteBytes(files[0], EncodeImage(test::TestPattern(31, 17), sffPNG, 0));
  test::WriteBytes(files[1], {0xFF, 0xD8, 0xFF, 0x00});
  test::WriteBytes(files[2], EncodeImage(test::TestPattern(12, 40), sffPNG, 0));
  test::WriteBytes(files[4], EncodeImage(test::SolidRaster(5, 6, 1, 2, 3), sffPNG, 0));
  std::vector<std::string> paths;
  for (const fs::path& file : files)
    paths.push_back(file.string());

  TScanPipeline pipeline(paths);
  ASSERT_EQ(pipeline.Count(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    EXPECT_EQ(pipeline.Scan(i), paths[i]);
    if (i == 1) {
      EXPECT_THROW((void)pipeline.Take(i), EDecodeError);
      continue;
    }
    if (i == 3) {
      EXPECT_THROW((void)pipeline.Take(i), EFileError);
      continue;
    }
    const TLoadedScan scan = pipeline.Take(i);
    const TLoadedImage alone = LoadImageFile(files[i]);
    ASSERT_EQ(scan.image.raster.Width(), alone.raster.Width());
    ASSERT_EQ(scan.image.raster.Height(), alone.raster.Height());
    EXPECT_EQ(test::MaxChannelDifference(scan.image.raster, alone.raster), 0);
    EXPECT_EQ(scan.image.dpi, alone.dpi);
    EXPECT_GE(scan.loadSeconds, 0.0);
  }
}

} // namespace
} // namespace fq
