// The doubts detection left on the current scan's splits, as the window's views and log
// take them.
#include "workspace/SplitDoubts.h"

#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fq {
namespace {

TSplitDoubt Doubt(double confidence, std::vector<std::string> reasons) {
  TSplitDoubt doubt;
  doubt.confidence = confidence;
  doubt.doubtful = !reasons.empty();
  doubt.reasons = std::move(reasons);
  return doubt;
}

TScanDoubt Judged(bool judged, std::vector<TSplitDoubt> splits, std::vector<std::string> unexplained = {}) {
  TScanDoubt doubt;
  doubt.judged = judged;
  doubt.splits = std::move(splits);
  doubt.unexplained = std::move(unexplained);
  return doubt;
}

// After a detection the log says how many splits are doubtful and what the scan leaves
// unexplained; a detection that judged nothing (no refinement) says nothing.
TEST(SplitDoubts, LogLineAfterDetection) {
  struct Case {
    const char* what;
    TScanDoubt doubt;
    std::string line;
  };
  const std::vector<Case> cases{
      {"not judged", Judged(false, {Doubt(1, {})}), ""},
      {"all sure", Judged(true, {Doubt(0.9, {}), Doubt(0.8, {})}), "Doubtful splits: none of 2"},
      {"one doubtful", Judged(true, {Doubt(0.9, {}), Doubt(0.2, {"side on a seam"}), Doubt(0.7, {})}),
       "Doubtful splits: 1 of 3, marked with ?"},
      {"content left over", Judged(true, {Doubt(0.9, {})}, {"content no split covers"}),
       "Doubtful splits: none of 1; content no split covers"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DoubtLogLine(c.doubt), c.line) << c.what;
}

// A split carries its doubt only while it lies where detection put it: moved, resized or
// turned by hand, or sure from the start, it is not marked. The order of the list does
// not matter.
TEST(SplitDoubts, ASplitIsDoubtfulOnlyWhereDetectionLeftIt) {
  TDocument document;
  const TFrame sure = test::SplitAt(300, 300, 400, 300);
  const TFrame doubted = test::SplitAt(900, 300, 400, 300, 1.5L);
  document.detector.Last().splits = {sure, doubted};
  document.detector.Last().doubt = Judged(true, {Doubt(0.95, {}), Doubt(0.25, {"side on a seam", "unusual size"})});
  struct Case {
    const char* what;
    TFrame split;
    bool doubtful;
  };
  TFrame moved = doubted;
  moved.centerpt.X += 2;
  TFrame resized = doubted;
  resized.width += 1;
  TFrame turned = doubted;
  turned.rotangle = 0;
  const std::vector<Case> cases{
      {"as detected", doubted, true}, {"sure", sure, false}, {"moved", moved, false},
      {"resized", resized, false},    {"turned", turned, false},
  };
  for (const Case& c : cases) {
    document.Splits = {c.split, sure};
    const TSplitDoubt* doubt = DoubtfulSplit(document, 0);
    EXPECT_EQ(doubt != nullptr, c.doubtful) << c.what;
    EXPECT_EQ(DoubtfulSplit(document, 1), nullptr) << c.what;
    const std::vector<QString> texts = DoubtTexts(document);
    ASSERT_EQ(texts.size(), 2u) << c.what;
    EXPECT_EQ(texts[0].toStdString(),
              c.doubtful ? "Doubtful (confidence 25 %): side on a seam; unusual size" : "")
        << c.what;
    EXPECT_TRUE(texts[1].isEmpty()) << c.what;
  }
  EXPECT_EQ(DoubtfulSplit(document, 2), nullptr);
  EXPECT_EQ(DoubtfulSplit(document, -1), nullptr);
}

} // namespace
} // namespace fq
