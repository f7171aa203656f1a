// Files replaced whole: a staged file changes nothing until it is committed, and a
// dropped one leaves no trace.
#include "imaging/AtomicFile.h"

#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

using test::FilesIn;

TEST(StagedFile, ChangesTheTargetOnlyWhenCommitted) {
  const std::vector<std::uint8_t> oldBytes{1, 2, 3};
  const std::vector<std::uint8_t> newBytes{9, 8, 7, 6};
  struct Case {
    const char* what;
    bool targetExists;
    bool commit;
  };
  for (const Case& c : {Case{"new file, dropped", false, false}, Case{"new file, committed", false, true},
                        Case{"existing file, dropped", true, false}, Case{"existing file, committed", true, true}}) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const std::filesystem::path target = folder / "photo.jpg";
    if (c.targetExists)
      test::WriteBytes(target, oldBytes);
    {
      TStagedFile staged(target, newBytes);
      // Written beside the target, which is as it was.
      EXPECT_EQ(FilesIn(folder.Path()).size(), c.targetExists ? 2u : 1u);
      if (c.targetExists)
        EXPECT_EQ(test::ReadBytes(target), oldBytes);
      else
        EXPECT_FALSE(std::filesystem::exists(target));
      // A move hands the file on; the moved-from object removes nothing.
      TStagedFile moved = std::move(staged);
      if (c.commit)
        moved.Commit();
    }
    if (c.commit) {
      EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"photo.jpg"});
      EXPECT_EQ(test::ReadBytes(target), newBytes);
    } else if (c.targetExists) {
      EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"photo.jpg"});
      EXPECT_EQ(test::ReadBytes(target), oldBytes);
    } else {
      EXPECT_TRUE(FilesIn(folder.Path()).empty());
    }
  }
}

TEST(StagedFile, AFolderThatCannotBeWrittenThrowsAndLeavesNothing) {
  test::TempDir folder;
  EXPECT_THROW(TStagedFile(folder / "missing" / "photo.jpg", std::vector<std::uint8_t>{1}), EFileError);
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

TEST(StagedFile, ACommitWhoseRenameFailsThrowsAndLeavesTheTargetAlone) {
  test::TempDir folder;
  const std::filesystem::path target = folder / "photo.jpg";
  std::optional<TStagedFile> staged;
  staged.emplace(target, std::vector<std::uint8_t>{5});
  // A folder now stands where the file was to go: rename cannot put a file over it.
  std::filesystem::create_directory(target);
  std::filesystem::create_directory(target / "keep");
  EXPECT_THROW(staged->Commit(), EFileError);
  staged.reset();
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_TRUE(std::filesystem::is_directory(target / "keep"));
}

} // namespace
} // namespace fq
