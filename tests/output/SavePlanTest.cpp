// The plan of a save: what stands in its way, found without asking, writing or looking
// at the disk.
#include "output/SavePlan.h"
#include "imaging/FileIdentity.h"
#include "support/SaveFixtures.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;
using test::ThreeSplits;
using test::UnsavedSplitAt;

TEST(SavePlan, DuplicatesInvalidNamesAndExistingFiles) {
  struct Case {
    const char* what;
    TSplitList splits;
    std::vector<std::size_t> duplicates;
    std::vector<std::size_t> invalid;
    std::vector<std::size_t> existing;
  };
  std::vector<Case> cases;
  cases.push_back({"nothing in the way", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {}, {}, {}});
  cases.push_back({"names equal but for case", ThreeSplits("a_1.jpg", "b.jpg", "A_1.JPG"), {0, 2}, {}, {}});
  cases.push_back({"case beyond ASCII", ThreeSplits("äpfel_1.jpg", "ÄPFEL_1.JPG", "apfel_1.jpg"), {0, 1}, {}, {}});
  cases.push_back({"three of one name", ThreeSplits("x.png", "X.png", "x.PNG"), {0, 1, 2}, {}, {}});
  {
    Case c{"one of three taken", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {}, {}, {1}};
    c.splits[1].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"invalid and taken", ThreeSplits("s_1.png", "s_2.png", "s?3.png"), {}, {2}, {0}};
    c.splits[0].nameinfo = fnTaken;
    c.splits[2].nameinfo = fnInvalid;
    cases.push_back(std::move(c));
  }
  {
    Case c{"two empty names: invalid and equal", ThreeSplits("", "s_2.png", ""), {0, 2}, {0, 2}, {}};
    c.splits[0].nameinfo = fnInvalid;
    c.splits[2].nameinfo = fnInvalid;
    cases.push_back(std::move(c));
  }
  {
    // Saved splits are written again without a question; one saved on its own is not written.
    Case c{"saved before", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {}, {}, {}};
    c.splits[0].nameinfo = fnSaved;
    c.splits[1].nameinfo = fnSavedSeparately;
    c.splits[2].nameinfo = fnUnknown;
    cases.push_back(std::move(c));
  }
  cases.push_back({"no splits", {}, {}, {}, {}});

  for (const Case& c : cases) {
    const TSavePlan plan = PlanSaveAll(c.splits);
    EXPECT_EQ(plan.duplicateNames, c.duplicates) << c.what;
    EXPECT_EQ(plan.invalidNames, c.invalid) << c.what;
    EXPECT_EQ(plan.existingFiles, c.existing) << c.what;
  }
}

// The states are taken as the last name check left them: a file that appeared since is
// not seen, one that went since is still reported. Planning writes nothing and changes
// no split.
TEST(SavePlan, TakesTheLastNameCheckAndTouchesNothing) {
  test::TempDir folder;
  test::WriteBytes(folder / "new_1.png", {'o', 'l', 'd'});
  TSplitList splits{UnsavedSplitAt(35, 30, 20, 16, "new_1.png", fnAvailable),
                    UnsavedSplitAt(50, 30, 20, 16, "gone_2.png", fnTaken)};
  const TSplitList before = splits;
  const TSavePlan plan = PlanSaveAll(splits);
  EXPECT_EQ(plan.existingFiles, std::vector<std::size_t>{1});
  EXPECT_TRUE(plan.duplicateNames.empty());
  EXPECT_TRUE(plan.invalidNames.empty());
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"new_1.png"});
  EXPECT_EQ(test::FileText(folder / "new_1.png"), "old");
  ASSERT_EQ(splits.size(), before.size());
  for (std::size_t i = 0; i < splits.size(); ++i) {
    EXPECT_EQ(splits[i].filename, before[i].filename);
    EXPECT_EQ(splits[i].nameinfo, before[i].nameinfo);
    EXPECT_EQ(splits[i].changed, before[i].changed);
  }
}

// Made with the output folder, the plan also records the files a save would replace
// as they are now: those under the names of taken splits and of splits saved before,
// the only files the write may replace. A name whose state says it is free is not
// looked up, nor is one that went, one saved on its own, or one that could leave the
// folder. The rest of the plan is as without the folder.
TEST(SavePlan, WithTheFolderItRecordsTheFilesItWouldReplace) {
  test::TempDir folder;
  for (const char* name : {"taken.png", "saved.png", "free.png", "alone.png"})
    test::WriteBytes(folder / name, {'o', 'l', 'd'});
  test::WriteBytes(folder.Path().parent_path() / "outside.png", {1});
  TSplitList splits{UnsavedSplitAt(35, 30, 20, 16, "taken.png", fnTaken),
                    UnsavedSplitAt(50, 30, 20, 16, "saved.png", fnSaved),
                    UnsavedSplitAt(65, 30, 20, 16, "free.png", fnAvailable),
                    UnsavedSplitAt(35, 30, 20, 16, "gone.png", fnTaken),
                    UnsavedSplitAt(35, 30, 20, 16, "alone.png", fnSavedSeparately),
                    UnsavedSplitAt(35, 30, 20, 16, "../outside.png", fnTaken)};
  const TSavePlan plan = PlanSaveAll(splits, folder.Path());
  const TSavePlan blind = PlanSaveAll(splits);
  EXPECT_EQ(plan.existingFiles, blind.existingFiles);
  EXPECT_EQ(plan.duplicateNames, blind.duplicateNames);
  EXPECT_EQ(plan.invalidNames, blind.invalidNames);
  EXPECT_TRUE(blind.seenFiles.empty());
  ASSERT_EQ(plan.seenFiles.size(), 2u);
  EXPECT_EQ(plan.seenFiles.at(0), IdentifyFile(folder / "taken.png"));
  EXPECT_EQ(plan.seenFiles.at(1), IdentifyFile(folder / "saved.png"));
  fs::remove(folder.Path().parent_path() / "outside.png");
}

} // namespace
} // namespace fq
