// The plan of a save: what stands in its way, found without asking, writing or looking
// at the disk.
#include "output/SavePlan.h"
#include "support/SaveFixtures.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fq {
namespace {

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

} // namespace
} // namespace fq
