/*
 * Tests the scan-list helpers: HasImageExtension judges only the last suffix, in any case, and
 * ExpandScans turns files and folders into a TScanList of scans in name order plus error strings.
 * Folders skip hidden entries and non-image files, and descend only when asked. A folder without
 * images becomes an error, while files named directly pass through unchecked.
 */
#include "imaging/ScanList.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;

TEST(ScanList, ImageExtensionsAreKnownWhateverTheirCase) {
  for (const char* name : {"a.jpg", "a.JPEG", "a.jpe", "a.Png", "a.tif", "a.TIFF", "a.gif", "a.bmp", "a.b.jpg"})
    EXPECT_TRUE(HasImageExtension(name)) << name;
  // A name that is only a suffix, or a dotfile such as ".jpg", has no extension; only the last
  // suffix counts.
  for (const char* name : {"a", "a.txt", "a.json", "jpg", ".jpg", "a.jpg.txt", "a.", "a.jp"})
    EXPECT_FALSE(HasImageExtension(name)) << name;
}

TEST(ScanList, AFolderGivesItsImageFilesInNameOrderAndItsSubfoldersOnlyWhenRecursive) {
  test::TempDir dir;
  const fs::path scans = dir / "scans";
  for (const char* name : {"b.PNG", "a.jpg", "c.txt", ".hidden.jpg", "sub/d.jpg", "sub/.x/e.jpg", ".h/f.jpg",
                           "aa/g.tif", "empty/notes.txt"}) {
    fs::create_directories((scans / name).parent_path());
    test::WriteBytes(scans / name, {1});
  }
  const auto at = [&](const char* name) { return (scans / name).string(); };

  TScanList flat = ExpandScans({scans.string()}, false);
  EXPECT_EQ(flat.scans, (std::vector<std::string>{at("a.jpg"), at("b.PNG")}));
  EXPECT_TRUE(flat.errors.empty());

  TScanList deep = ExpandScans({scans.string()}, true);
  EXPECT_EQ(deep.scans, (std::vector<std::string>{at("a.jpg"), at("aa/g.tif"), at("b.PNG"), at("sub/d.jpg")}));
  EXPECT_TRUE(deep.errors.empty());

  // Files as given, in the order given, around a folder; a missing file is still a scan
  // (its loading says what is wrong); a folder without images is an error.
  TScanList mixed = ExpandScans({at("c.txt"), (scans / "sub").string(), "missing.jpg", at("empty")}, false);
  EXPECT_EQ(mixed.scans, (std::vector<std::string>{at("c.txt"), at("sub/d.jpg"), "missing.jpg"}));
  ASSERT_EQ(mixed.errors.size(), 1u);
  // rfind at position 0 is a prefix test: only the start of the message is fixed.
  EXPECT_EQ(mixed.errors[0].rfind(at("empty") + ": no image files", 0), 0u) << mixed.errors[0];
}

} // namespace
} // namespace fq
