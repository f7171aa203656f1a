// How sure detection is of each split and why it doubts one, on scenes drawn here with
// exactly known geometry (300 dpi): splits as refinement returns them, and splits judged
// as they lie (ObserveSplits), each held against the print under it.
#include "detection/refine/SplitConfidence.h"
#include "detection/refine/RefineSplits.h"
#include "detection/refine/SplitEvidence.h"

#include "PrintScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fq {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;

// A 4 x 3 inch print, textured, on a light bed with room round it.
TPrint FourByThree(double cx, double cy, double angle = 0.3) {
  return {.cx = cx, .cy = cy, .width = 1200, .height = 900, .angle = angle};
}

TScanDoubt Judge(const TRaster& scan, const TSplitList& splits) {
  return AssessSplits(splits, ObserveSplits(scan, splits, 300), scan.Width(), 300);
}

// A print on a clean bed, its split proposed a little off and refined onto its edges, is
// not doubtful: the confidence is at the sure end, no reason is given, and the scan
// needs no look. Judged as it lies, the exact split is not doubtful either.
TEST(SplitConfidence, ExactSplitOnACleanBedIsNotDoubtful) {
  const TPrint print = FourByThree(900, 750);
  const TRaster scan = DrawScene(1800, 1500, 236, {print});

  TRefineTrace trace;
  const TSplitList refined =
      RefineSplits(scan, {SplitAt(print.cx + 9, print.cy - 7, print.width + 30, print.height + 24, 0)}, 300,
                   NoExpansion(), nullptr, &trace);
  ASSERT_EQ(refined.size(), 1u);
  ASSERT_GE(BestOverlap(refined, print), 0.98L);
  const TScanDoubt found = AssessSplits(refined, trace, scan.Width(), 300);
  ASSERT_EQ(found.splits.size(), 1u);
  EXPECT_TRUE(found.judged);
  EXPECT_GE(found.splits[0].confidence, 0.9);
  EXPECT_FALSE(found.splits[0].doubtful);
  EXPECT_THAT(found.splits[0].reasons, IsEmpty());
  EXPECT_THAT(found.unexplained, IsEmpty());
  EXPECT_FALSE(found.Doubtful());

  const TScanDoubt asLying = Judge(scan, {SplitOf(print)});
  ASSERT_EQ(asLying.splits.size(), 1u);
  EXPECT_FALSE(asLying.splits[0].doubtful) << asLying.splits[0].confidence;
  EXPECT_FALSE(asLying.Doubtful());
}

// Splits that are wrong in the ways a user must be told of are each doubtful, with the
// reason that names what is wrong: the scan needs a look.
TEST(SplitConfidence, WrongSplitsAreDoubtfulWithTheirReason) {
  struct Case {
    const char* what;
    std::vector<TPrint> prints;
    TSplitList splits;
    std::string reason;
  };
  const TPrint alone = FourByThree(900, 750);
  // Two 3.5 x 2.5 inch prints edge to edge make one 7 x 2.5 inch split.
  const TPrint left{.cx = 700, .cy = 700, .width = 1050, .height = 750, .angle = 0};
  const TPrint right{.cx = 700 + 1050, .cy = 700, .width = 1050, .height = 750, .angle = 0, .base = {170, 90, 40}};
  // A print whose right side fades into the bed's own grey, with no shadow at its edge:
  // nothing shows where that side is.
  TPrint faded = FourByThree(900, 750, 0);
  faded.fadeSide = sideRight;
  faded.fadeShare = 0.3;
  faded.fadeLevel = 236;
  faded.edgeShadow = false;
  const std::vector<Case> cases{
      {"a split missing a third of its print", {alone},
       {SplitAt(alone.cx - alone.width / 6, alone.cy, alone.width * 2 / 3, alone.height, alone.angle)},
       "content beside it not covered"},
      {"a split over two prints edge to edge", {left, right},
       {SplitAt((left.cx + right.cx) / 2, left.cy, left.width + right.width, left.height, 0)},
       "unusual size"},
      {"a split whose side nothing shows", {faded}, {SplitOf(faded)}, "side not found"},
  };
  for (const Case& c : cases) {
    const TRaster scan = DrawScene(2600, 1500, 236, c.prints);
    const TScanDoubt doubt = Judge(scan, c.splits);
    ASSERT_EQ(doubt.splits.size(), c.splits.size()) << c.what;
    EXPECT_TRUE(doubt.splits[0].doubtful) << c.what << ": confidence " << doubt.splits[0].confidence << " evidence "
                                          << ::testing::PrintToString(doubt.splits[0].evidence);
    EXPECT_LT(doubt.splits[0].confidence, kDoubtfulBelow) << c.what;
    EXPECT_THAT(doubt.splits[0].reasons, Contains(c.reason)) << c.what;
    EXPECT_TRUE(doubt.Doubtful()) << c.what;
  }
}

// A print no split covers leaves the scan unexplained, though the split of the other
// print is exact.
TEST(SplitConfidence, ContentNoSplitCoversMakesTheScanDoubtful) {
  const TPrint found = FourByThree(700, 750);
  const TPrint missed{.cx = 1950, .cy = 750, .width = 900, .height = 1200, .angle = -0.4, .base = {170, 90, 40}};
  const TRaster scan = DrawScene(2600, 1500, 236, {found, missed});
  const TScanDoubt doubt = Judge(scan, {SplitOf(found)});
  ASSERT_EQ(doubt.splits.size(), 1u);
  EXPECT_THAT(doubt.unexplained, Contains(std::string("content no split covers")));
  EXPECT_TRUE(doubt.Doubtful());
}

// Two splits over one print overlap, and a split larger than any print is: both leave
// the scan unexplained and the splits doubtful, whatever their confidence.
TEST(SplitConfidence, OverlapAndOversizeAreDoubtfulWhateverTheConfidence) {
  struct Case {
    const char* what;
    TSplitList splits;
    std::string unexplained;
    std::string reason;
  };
  const TPrint print = FourByThree(900, 750, 0);
  const std::vector<Case> cases{
      {"two splits over one print", {SplitOf(print), SplitAt(print.cx + 300, print.cy, print.width, print.height, 0)},
       "splits overlap", "overlaps another split"},
      {"a split larger than any print", {SplitAt(1275, 1750, 2450, 3300, 0)}, "a split larger than any print",
       "larger than any print"},
  };
  // A letter-wide bed, 11.7 inches long: the second split is 11 inches long.
  const TRaster scan = DrawScene(2550, 3500, 236, {print});
  for (const Case& c : cases) {
    const TScanDoubt doubt = Judge(scan, c.splits);
    ASSERT_EQ(doubt.splits.size(), c.splits.size()) << c.what;
    EXPECT_THAT(doubt.unexplained, Contains(c.unexplained)) << c.what;
    EXPECT_TRUE(doubt.splits[0].doubtful) << c.what;
    EXPECT_THAT(doubt.splits[0].reasons, Contains(c.reason)) << c.what;
  }
}

// Without refinement's evidence nothing is judged: every split is taken as sure.
TEST(SplitConfidence, NothingIsJudgedWithoutEvidence) {
  const TScanDoubt doubt =
      AssessSplits({SplitAt(500, 500, 300, 200, 0), SplitAt(500, 500, 300, 200, 0)}, {}, 1000, 300);
  EXPECT_FALSE(doubt.judged);
  ASSERT_EQ(doubt.splits.size(), 2u);
  for (const TSplitDoubt& split : doubt.splits) {
    EXPECT_EQ(split.confidence, 1);
    EXPECT_FALSE(split.doubtful);
  }
  EXPECT_FALSE(doubt.Doubtful());
}

// The model: every cue that the fit found to speak against a split lowers the confidence
// from the same evidence, and more of it lowers it further.
TEST(SplitConfidence, EveryCueAgainstASplitLowersItsConfidence) {
  const TDoubtEvidence none{};
  for (int cue = 0; cue < kDoubtCues; ++cue) {
    TDoubtEvidence some = none;
    some[static_cast<std::size_t>(cue)] = 0.5;
    TDoubtEvidence more = none;
    more[static_cast<std::size_t>(cue)] = 1;
    EXPECT_LE(Confidence(some), Confidence(none)) << DoubtText(static_cast<TDoubtCue>(cue));
    EXPECT_LE(Confidence(more), Confidence(some)) << DoubtText(static_cast<TDoubtCue>(cue));
    EXPECT_GT(Confidence(more), 0) << DoubtText(static_cast<TDoubtCue>(cue));
    EXPECT_LT(Confidence(none), 1);
  }
}

} // namespace
} // namespace fq
