// Files replaced whole: a staged file changes nothing until it is committed, and a
// dropped one leaves no trace. Put in place without replacing, it takes only a free
// name, or replaces only the very file its writer saw.
#include "imaging/AtomicFile.h"

#include "imaging/FileIdentity.h"
#include "imaging/ImageErrors.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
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

// What the writer saw under the name (the old file, or nothing) and what another writer
// did before the commit decide: the staged file replaces only the file seen, still
// unchanged; a new file, another file renamed over the seen one, or the seen one
// written again stay as they are, and the staged file waits for another try.
TEST(StagedFile, CommitsReplaceOnlyTheFileSeen) {
  namespace fs = std::filesystem;
  const std::vector<std::uint8_t> oldBytes{1, 2, 3};
  const std::vector<std::uint8_t> newBytes{9, 8, 7, 6};
  const std::vector<std::uint8_t> theirBytes{5, 5, 5, 5, 5};
  struct Case {
    const char* what;
    bool oldFile;                                 // under the name when the writer looked
    bool replacing;                               // the writer agreed to replace what it saw
    std::function<void(const fs::path&)> meanwhile; // what another writer does
    bool placed;
  };
  const auto putTheirs = [&](const fs::path& target) {
    test::WriteBytes(target.parent_path() / "theirs.tmp", theirBytes);
    fs::rename(target.parent_path() / "theirs.tmp", target);
  };
  const auto rewriteInPlace = [&](const fs::path& target) {
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(theirBytes.data()), static_cast<std::streamsize>(theirBytes.size()));
  };
  const auto nothing = [](const fs::path&) {};
  const auto removeIt = [](const fs::path& target) { fs::remove(target); };
  const std::vector<Case> cases{
      {"free name, nothing meanwhile", false, false, nothing, true},
      {"free name, a file appears", false, false, putTheirs, false},
      {"old file, not to be replaced", true, false, nothing, false},
      {"old file seen, nothing meanwhile", true, true, nothing, true},
      {"old file seen, another renamed over it", true, true, putTheirs, false},
      {"old file seen, written again in place", true, true, rewriteInPlace, false},
      {"old file seen, then removed", true, true, removeIt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const fs::path target = folder / "photo.jpg";
    if (c.oldFile)
      test::WriteBytes(target, oldBytes);
    const std::optional<TFileIdentity> seen = IdentifyFile(target);
    ASSERT_EQ(seen.has_value(), c.oldFile);
    TStagedFile staged(target, newBytes);
    c.meanwhile(target);
    const std::optional<TFileIdentity> before = IdentifyFile(target);
    const std::vector<std::uint8_t> beforeBytes = before ? test::ReadBytes(target) : std::vector<std::uint8_t>{};

    const bool placed = c.replacing ? staged.CommitReplacing(*seen) : staged.CommitNew();

    EXPECT_EQ(placed, c.placed);
    if (placed) {
      EXPECT_EQ(test::ReadBytes(target), newBytes);
      EXPECT_EQ(IdentifyFile(target), staged.Identity());
      EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"photo.jpg"});
      continue;
    }
    // The other file is as it was; the staged one waits beside it, and can still take a
    // free name of its own.
    EXPECT_EQ(IdentifyFile(target), before);
    EXPECT_EQ(test::ReadBytes(target), beforeBytes);
    EXPECT_EQ(FilesIn(folder.Path()).size(), 2u);
    ASSERT_TRUE(staged.CommitNew(folder / "photo_2.jpg"));
    EXPECT_EQ(staged.Target(), folder / "photo_2.jpg");
    EXPECT_EQ(test::ReadBytes(folder / "photo_2.jpg"), newBytes);
    EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"photo.jpg", "photo_2.jpg"}));
  }
}

// A staged file that never found a free name is removed with its object.
TEST(StagedFile, HeldBackAndDroppedLeavesNothing) {
  test::TempDir folder;
  const std::filesystem::path target = folder / "photo.jpg";
  test::WriteBytes(target, {1});
  {
    TStagedFile staged(target, std::vector<std::uint8_t>{2, 2});
    EXPECT_FALSE(staged.CommitNew());
    EXPECT_FALSE(staged.CommitNew(target));
  }
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"photo.jpg"});
  EXPECT_EQ(test::ReadBytes(target), std::vector<std::uint8_t>{1});
}

} // namespace
} // namespace fq
