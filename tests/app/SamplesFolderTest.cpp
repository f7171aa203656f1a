/*
 * Checks that InstalledSamplesFolder finds share/fotoquill/samples beside a bin folder, and finds
 * nothing before that folder exists.
 */
#include "app/SamplesFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace fq::test {
namespace {

TEST(SamplesFolder, AnInstalledProgramFindsTheSamplesBesideItsBinFolder) {
  TempDir prefix;
  std::filesystem::create_directories(prefix / "bin");
  EXPECT_FALSE(InstalledSamplesFolder(prefix / "bin").has_value());

  std::filesystem::create_directories(prefix / "share/fotoquill/samples");
  WriteBytes(prefix / "share/fotoquill/samples/sample1.jpg", {0xFF, 0xD8});
  const auto found = InstalledSamplesFolder(prefix / "bin");
  ASSERT_TRUE(found.has_value());
  // The expected path is lexically normalised, so the returned one must carry no `.` or `..`
  // parts.
  EXPECT_EQ(*found, (prefix.Path() / "share/fotoquill/samples").lexically_normal());
}

} // namespace
} // namespace fq::test
