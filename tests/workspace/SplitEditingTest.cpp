// Editing splits with the mouse: the hit test and each drag step on their own, and the
// editor on a real scan view driven by QTest mouse events, with a host that records what
// it is asked to do.
//
// Unless a test says otherwise the view is 400 x 300 and the scan 800 x 600, so rx = 0.5
// and a screen point is half the scan point. The split most tests use is centred at scan
// (400, 300), 400 wide and 300 high: its corners are at screen (100, 75), (300, 75),
// (100, 225) and (300, 225).
#include "workspace/SplitEditing.h"

#include "detection/SplitGeometry.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "workspace/ScanView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <string>
#include <vector>

namespace fq::test {
namespace {

TFrame MainSplit() { return SplitAt(400, 300, 400, 300); }

std::string Name(TFQFunction funct) {
  switch (funct) {
  case fqfNone:
    return "none";
  case fqfPicture:
    return "picture";
  case fqfCorner:
    return "corner";
  case fqfEdge:
    return "edge";
  case fqfAddFrame:
    return "add";
  case fqfPickColor:
    return "pick";
  case fqfRotCorner:
    return "ring";
  }
  return "?";
}

// Screen bearing in degrees, from the centre (cx, cy) to (x, y), by the library's own
// arctangent: the witness for the angles the editor computes with Bearing.
long double ScreenBearing(long double cx, long double cy, long double x, long double y) {
  return std::atan2(y - cy, x - cx) * 180 / std::numbers::pi_v<long double>;
}

// A signed angle difference in (-180, 180].
long double Turn(long double from, long double to) {
  long double d = to - from;
  while (d > 180)
    d -= 360;
  while (d <= -180)
    d += 360;
  return d;
}

class TFakeHost : public TSplitEditorHost {
public:
  TFakeHost() {
    document.raster = SolidRaster(8, 6, 200, 200, 200);
    document.W = 800;
    document.H = 600;
    document.SourceName = (folder / "scan.jpg").string();
  }

  TDocument& EditedDocument() override { return document; }
  int EditorSelected() const override { return selected; }
  void EditorSelect(int index) override {
    selected = index;
    calls.push_back("select " + std::to_string(index));
  }
  bool EditorAddMode() const override { return addMode; }
  void EditorSetAddMode(bool on) override {
    addMode = on;
    calls.push_back(on ? "add mode on" : "add mode off");
  }
  void EditorRedraw() override { ++redraws; }
  // The frames proposed are applied as they come, as the controller does, so that later
  // steps of a test see them.
  void EditorEditFinished(int index, const TFrame& edited) override {
    asItWasAtThePress = document.Splits.at(static_cast<std::size_t>(index));
    document.Splits.at(static_cast<std::size_t>(index)) = edited;
    calls.push_back("finished " + std::to_string(index));
  }
  void EditorAddSplit(const TFrame& drawn) override {
    document.Splits.push_back(drawn);
    calls.push_back("added " + std::to_string(document.Splits.size() - 1));
  }
  void EditorShowTurnButtons(int index) override { calls.push_back("turn buttons " + std::to_string(index)); }
  void EditorOpenFineTune(int index) override { calls.push_back("fine-tune " + std::to_string(index)); }
  void EditorOpenSplitMenu(QPoint globalPos) override {
    calls.push_back("menu");
    menuAt = globalPos;
  }

  [[nodiscard]] bool Called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }

  TempDir folder;
  TDocument document;
  int selected = -1;
  bool addMode = false;
  std::vector<std::string> calls;
  int redraws = 0;
  QPoint menuAt;
  TFrame asItWasAtThePress; // the split in the document when the last edit was proposed
};

// A scan view with an editor on it. The view dies before the host, and takes the editor
// with it.
struct TBench {
  explicit TBench(std::vector<TFrame> splits, int selected = -1, int W = 800, int H = 600) {
    host.document.Splits = std::move(splits);
    host.document.W = W;
    host.document.H = H;
    host.selected = selected;
    view.resize(400, 300);
    view.SetScan(&host.document.raster, W, H);
    view.SetSplits(&host.document.Splits);
    view.SetSelected(selected);
    view.UpdateScale();
    editor = new TSplitEditor(&view, host);
  }

  TFrame& Split(std::size_t index) { return host.document.Splits[index]; }

  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(&view, button, {}, at); }
  void Move(QPoint to) { QTest::mouseMove(&view, to); }
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseRelease(&view, button, {}, at); }
  void ContextMenu(QPoint at) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
    QApplication::sendEvent(&view, &event);
  }

  TFakeHost host;
  TScanView view;
  TSplitEditor* editor = nullptr;
};

void ExpectGeometry(const TFrame& split, long double cx, long double cy, long double width, long double height) {
  EXPECT_EQ(split.centerpt.X, cx);
  EXPECT_EQ(split.centerpt.Y, cy);
  EXPECT_EQ(split.width, width);
  EXPECT_EQ(split.height, height);
}

// --- The hit test ---

struct THitCase {
  const char* name;
  QPoint at; // screen
  TFQFunction funct;
  int corner;
  int edge;
};

TEST(SplitEditingHitTest, FindsEdgesCornersRingsAndInsides) {
  const std::vector<THitCase> cases = {
      {"3 px inside the left edge", {103, 150}, fqfEdge, 0, 1},
      {"3 px inside the right edge", {297, 150}, fqfEdge, 0, 3},
      {"3 px inside the top edge", {200, 78}, fqfEdge, 0, 2},
      {"3 px inside the bottom edge", {200, 222}, fqfEdge, 0, 4},
      {"3 px outside the left edge", {97, 150}, fqfEdge, 0, 1},
      {"6 px inside the left edge is inside", {106, 150}, fqfPicture, 0, 0},
      {"the centre", {200, 150}, fqfPicture, 0, 0},
      // 3-4-5 triangles: (6, 8) is 10 pixels away, (12, 16) 20, (18, 24) 30.
      {"10 px outside corner 1", {94, 67}, fqfCorner, 1, 0},
      {"10 px inside corner 1", {106, 83}, fqfCorner, 1, 0},
      {"10 px outside corner 2", {306, 67}, fqfCorner, 2, 0},
      {"10 px outside corner 3", {94, 233}, fqfCorner, 3, 0},
      {"10 px outside corner 4", {306, 233}, fqfCorner, 4, 0},
      {"on corner 4, also on two edges", {300, 225}, fqfCorner, 4, 0},
      {"20 px outside corner 1", {88, 59}, fqfRotCorner, 1, 0},
      {"20 px outside corner 2", {312, 59}, fqfRotCorner, 2, 0},
      {"20 px outside corner 3", {88, 241}, fqfRotCorner, 3, 0},
      {"20 px outside corner 4", {312, 241}, fqfRotCorner, 4, 0},
      {"20 px inside corner 4", {288, 209}, fqfRotCorner, 4, 0},
      {"30 px outside corner 1", {82, 51}, fqfNone, 0, 0},
      {"30 px inside corner 1", {118, 99}, fqfPicture, 0, 0},
      {"far away", {360, 280}, fqfNone, 0, 0},
  };
  const TSplitList splits = {MainSplit()};
  for (const THitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TFQAction hit = HitTest(splits, -1, c.at, 0.5L);
    EXPECT_EQ(Name(hit.funct), Name(c.funct));
    EXPECT_EQ(hit.frame, c.funct == fqfNone ? -1 : 0);
    if (c.funct == fqfCorner || c.funct == fqfRotCorner) {
      EXPECT_EQ(hit.corner, c.corner);
    }
    if (c.funct == fqfEdge) {
      EXPECT_EQ(hit.edge, c.edge);
    }
  }
}

TEST(SplitEditingHitTest, FollowsATurnedSplitsEdges) {
  // Turned 10 degrees clockwise: the middle of the left edge lies at scan (203.0, 265.3);
  // 3 screen pixels inward along the edge's normal is screen (104, 133) after rounding,
  // which an unturned split would not count as its edge (the left edge would be at x 100).
  const TSplitList splits = {SplitAt(400, 300, 400, 300, 10)};
  const TFQAction edge = HitTest(splits, -1, {104, 133}, 0.5L);
  EXPECT_EQ(Name(edge.funct), "edge");
  EXPECT_EQ(edge.edge, 1);
  // Where the unturned split's top-left corner would be is outside the turned one's
  // corner, but within its ring: its corner 1 lies at scan (229.1, 117.5).
  const TFQAction ring = HitTest(splits, -1, {100, 75}, 0.5L);
  EXPECT_EQ(Name(ring.funct), "ring");
  EXPECT_EQ(ring.corner, 1);
  // Turned 30 degrees, scan (530, 300) lies inside, 65 pixels from the top edge and 88
  // from the right one, but right of the bottom edge's span (x 151.8..498.2): three edges
  // of four see it on their inner side, which is enough.
  const TFQAction inside = HitTest({SplitAt(400, 300, 400, 300, 30)}, -1, {265, 150}, 0.5L);
  EXPECT_EQ(Name(inside.funct), "picture");
}

TEST(SplitEditingHitTest, NothingWithoutAScale) {
  const TSplitList splits = {MainSplit()};
  for (long double rx : {0.0L, -1.0L, static_cast<long double>(NAN)}) {
    const TFQAction hit = HitTest(splits, 0, {200, 150}, rx);
    EXPECT_EQ(Name(hit.funct), "none");
    EXPECT_EQ(hit.frame, -1);
  }
}

// Splits 0 and 1 overlap around screen (200, 150); split 2 lies elsewhere.
TSplitList OverlappingSplits() {
  return {SplitAt(300, 300, 400, 300), SplitAt(500, 300, 400, 300), SplitAt(700, 520, 100, 100)};
}

struct TOverlapCase {
  const char* name;
  int selected;
  std::size_t moved; // the split a press in the overlap takes
};

const std::vector<TOverlapCase> kOverlapCases = {
    {"nothing selected: the higher index", -1, 1},
    {"the lower one selected", 0, 0},
    {"the higher one selected", 1, 1},
    {"another split selected: the higher index", 2, 1},
};

TEST(SplitEditingHitTest, TheSelectedSplitWinsAnOverlap) {
  for (const TOverlapCase& c : kOverlapCases) {
    SCOPED_TRACE(c.name);
    const TFQAction hit = HitTest(OverlappingSplits(), c.selected, {200, 150}, 0.5L);
    EXPECT_EQ(Name(hit.funct), "picture");
    EXPECT_EQ(hit.frame, static_cast<int>(c.moved));
  }
}

TEST(SplitEditingMouse, APressInAnOverlapMovesTheSplitThatWins) {
  for (const TOverlapCase& c : kOverlapCases) {
    SCOPED_TRACE(c.name);
    TBench bench(OverlappingSplits(), c.selected);
    bench.Press({200, 150});
    bench.Move({210, 155});
    bench.Release({210, 155});
    EXPECT_EQ(bench.host.selected, static_cast<int>(c.moved));
    const TSplitList original = OverlappingSplits();
    for (std::size_t i = 0; i < original.size(); ++i) {
      const TFrame& split = bench.Split(i);
      if (i == c.moved) {
        EXPECT_EQ(split.centerpt.X, original[i].centerpt.X + 20);
        EXPECT_EQ(split.centerpt.Y, original[i].centerpt.Y + 10);
      } else {
        EXPECT_EQ(split.centerpt, original[i].centerpt) << "split " << i;
      }
    }
    EXPECT_TRUE(bench.host.Called("finished " + std::to_string(c.moved)));
  }
}

// Two splits side by side, 3 screen pixels apart: split 0's right edge at screen x 200,
// split 1's left edge at 203; their tops at screen y 75.
std::vector<TFrame> NeighbouringSplits() { return {SplitAt(250, 300, 300, 300), SplitAt(556, 300, 300, 300)}; }

TEST(SplitEditingMouse, SelectedHandlesWinOverANeighbourAFewPixelsAway) {
  struct TCase {
    const char* name;
    int selected;
    QPoint at;
    TFQFunction funct;
    int corner;
  };
  const std::vector<TCase> cases = {
      {"on split 0's top-right corner", 0, {200, 75}, fqfCorner, 2},
      {"a pixel over the gap from split 0's corner", 0, {201, 76}, fqfCorner, 2},
      {"on split 0's corner, but inside split 1", 0, {203, 76}, fqfCorner, 2},
      {"on split 1's top-left corner", 1, {203, 75}, fqfCorner, 1},
      {"on split 1's corner, but inside split 0", 1, {199, 76}, fqfCorner, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TFQAction hit = HitTest(NeighbouringSplits(), c.selected, c.at, 0.5L);
    EXPECT_EQ(Name(hit.funct), Name(c.funct));
    EXPECT_EQ(hit.frame, c.selected);
    EXPECT_EQ(hit.corner, c.corner);

    // Dragged, the selected split's corner follows the mouse and the neighbour stays.
    TBench bench(NeighbouringSplits(), c.selected);
    bench.Press(c.at);
    bench.Move(c.at + QPoint(0, -20));
    bench.Release(c.at + QPoint(0, -20));
    EXPECT_EQ(bench.host.selected, c.selected);
    const std::vector<TFrame> original = NeighbouringSplits();
    const auto moved = static_cast<std::size_t>(c.selected);
    EXPECT_EQ(bench.Split(moved).height, original[moved].height + 40);
    EXPECT_EQ(bench.Split(1 - moved).centerpt, original[1 - moved].centerpt);
    EXPECT_EQ(bench.Split(1 - moved).height, original[1 - moved].height);
  }
}

TEST(SplitEditingMouse, APressStartsWhatTheHitTestFinds) {
  const std::vector<THitCase> cases = {
      {"left edge", {103, 150}, fqfEdge, 0, 1},
      {"top edge", {200, 78}, fqfEdge, 0, 2},
      {"corner 3 at 10 px", {94, 233}, fqfCorner, 3, 0},
      {"ring of corner 2 at 20 px", {312, 59}, fqfRotCorner, 2, 0},
      {"inside", {150, 100}, fqfPicture, 0, 0},
      {"bare scan", {360, 280}, fqfNone, 0, 0},
  };
  for (const THitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()});
    bench.Press(c.at);
    const TFQAction action = bench.editor->Action();
    EXPECT_EQ(Name(action.funct), Name(c.funct));
    EXPECT_EQ(action.frame, c.funct == fqfNone ? -1 : 0);
    EXPECT_EQ(action.corner, c.corner);
    EXPECT_EQ(action.edge, c.edge);
    // Every press on a split selects it; one on bare scan keeps the selection.
    EXPECT_EQ(bench.host.selected, c.funct == fqfNone ? -1 : 0);
    bench.Release(c.at);
    EXPECT_EQ(Name(bench.editor->Action().funct), "none");
    EXPECT_EQ(bench.editor->Action().frame, -1);
  }
}

// --- Rotation ---

TEST(SplitEditingMouse, RotationHoldsAtThirtyDegreesAndKeepsItsReferenceBearing) {
  // Split 200 x 100 scan pixels around scan (400, 300): on the screen its centre is at
  // (200, 150) and its corner 2 at (250, 125). The press is 20 pixels beyond that corner.
  TBench bench({SplitAt(400, 300, 200, 100)});
  const QPoint press(262, 109);
  const long double b0 = ScreenBearing(200, 150, press.x(), press.y());
  const auto at = [b0](long double offset) {
    const long double t = (b0 + offset) * std::numbers::pi_v<long double> / 180;
    return QPoint(static_cast<int>(std::lround(200 + 75 * std::cos(t))),
                  static_cast<int>(std::lround(150 + 75 * std::sin(t))));
  };
  const std::vector<long double> offsets = {20, 45, 35, 22, 10, -60};
  std::vector<long double> b;
  for (long double offset : offsets) {
    const QPoint p = at(offset);
    b.push_back(ScreenBearing(200, 150, p.x(), p.y()));
  }
  const std::vector<long double> expected = {
      Turn(b0, b[0]),        // turned with the mouse; the reference is now b[0]
      30,                    // would pass 30: held there
      30,                    // further on, still beyond the reference: held
      30,                    // back, but not yet past the reference: held
      30 + Turn(b[0], b[4]), // past the reference: the angle goes on from 30
      -30,                   // far the other way: held at -30
  };

  bench.Press(press);
  ASSERT_EQ(Name(bench.editor->Action().funct), "ring");
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    const QPoint p = at(offsets[i]);
    bench.Move(p);
    EXPECT_NEAR(static_cast<double>(bench.Split(0).rotangle), static_cast<double>(expected[i]), 1e-6);
    // The size follows the distance from the centre (scan distance = 2 x screen).
    const long double ratio = std::hypot(p.x() - 200.0L, p.y() - 150.0L) / std::hypot(press.x() - 200.0L, press.y() - 150.0L);
    EXPECT_NEAR(static_cast<double>(bench.Split(0).width), static_cast<double>(200 * ratio), 1e-9);
    EXPECT_NEAR(static_cast<double>(bench.Split(0).height), static_cast<double>(100 * ratio), 1e-9);
    EXPECT_EQ(bench.Split(0).centerpt, (TFPoint{400, 300}));
  }
  bench.Release(at(offsets.back()));
  EXPECT_TRUE(bench.host.Called("finished 0"));
  // The corners follow the angle.
  const TFrame& split = bench.Split(0);
  const TFPoint corner = RotatePoint(split.centerpt, {split.centerpt.X - split.width / 2, split.centerpt.Y - split.height / 2}, -30);
  EXPECT_NEAR(static_cast<double>(split.rotpts[0].X), static_cast<double>(corner.X), 1e-9);
  EXPECT_NEAR(static_cast<double>(split.rotpts[0].Y), static_cast<double>(corner.Y), 1e-9);
}

TEST(SplitEditingMouse, CrossingThePlusXDirectionTurnsBySmallSteps) {
  // A long flat split (400 x 40 scan pixels): its corners 2 and 4 lie at screen (300,
  // 140) and (300, 160), almost level with the centre (200, 150), so the rings there
  // straddle the +x direction, where bearings jump between 360 and 0.
  struct TCase {
    const char* name;
    QPoint press;
    QPoint to;
  };
  const std::vector<TCase> cases = {
      {"from below to above", {320, 160}, {320, 140}},
      {"from above to below", {320, 140}, {320, 170}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({SplitAt(400, 300, 400, 40)});
    bench.Press(c.press);
    EXPECT_EQ(Name(bench.editor->Action().funct), "ring");
    bench.Move(c.to);
    const long double expected = Turn(ScreenBearing(200, 150, c.press.x(), c.press.y()),
                                      ScreenBearing(200, 150, c.to.x(), c.to.y()));
    EXPECT_LT(std::fabs(expected), 15); // a small turn, far from the limit
    EXPECT_NEAR(static_cast<double>(bench.Split(0).rotangle), static_cast<double>(expected), 1e-6);
    bench.Release(c.to);
  }
}

TEST(SplitEditingSteps, BearingStepIsTheShortWayRound) {
  const std::vector<std::pair<long double, long double>> cases = {
      {0, 0},       {10, 10},       {-10, -10},   {179, 179},   {180, 180},  {-180, 180},
      {181, -179},  {-181, 179},    {350.5L, -9.5L}, {-350.5L, 9.5L}, {359.9L, -0.1L}, {-359.9L, 0.1L},
  };
  for (const auto& [difference, step] : cases) {
    SCOPED_TRACE(std::to_string(static_cast<double>(difference)));
    EXPECT_NEAR(static_cast<double>(BearingStep(difference)), static_cast<double>(step), 1e-12);
  }
}

TEST(SplitEditingSteps, ARotationPressedOnTheCentreKeepsTheSize) {
  TFrame split = SplitAt(400, 300, 30, 20);
  TFQAction hit;
  hit.funct = fqfRotCorner;
  hit.frame = 0;
  hit.corner = 1;
  TFQAction action = BeginDrag(hit, split, {200, 150}, 0.5L);
  ASSERT_EQ(Name(action.funct), "ring");
  EXPECT_EQ(action.startdst, 0);
  // The bearing of the centre from itself is 0 (+x); moving to straight below is 90
  // degrees away, beyond the limit, so the angle stops at 30.
  RotateStep(split, action, {200, 170}, 0.5L, 2);
  EXPECT_EQ(split.width, 30);
  EXPECT_EQ(split.height, 20);
  EXPECT_EQ(split.rotangle, 30);
  EXPECT_TRUE(std::isfinite(split.rotpts[0].X) && std::isfinite(split.rotpts[3].Y));
}

TEST(SplitEditingSteps, ACornerOfASplitWithNoAreaStartsNothing) {
  for (const auto& [width, height] : std::vector<std::pair<long double, long double>>{{0, 100}, {100, 0}, {-5, 100}}) {
    for (TFQFunction funct : {fqfCorner, fqfRotCorner}) {
      TFQAction hit;
      hit.funct = funct;
      hit.frame = 3;
      hit.corner = 2;
      const TFQAction action = BeginDrag(hit, SplitAt(400, 300, width, height), {200, 150}, 0.5L);
      EXPECT_EQ(Name(action.funct), "none");
      EXPECT_EQ(action.frame, 3);
    }
  }
}

// --- Corner and edge drags ---

struct TCornerCase {
  const char* name;
  QPoint press; // on the corner itself
  QPoint to;
  long double cx, cy, width, height;
};

TEST(SplitEditingMouse, ACornerDragStopsAtTwoHundredWhileTheOtherSideFollows) {
  // The split spans scan x 200..600 and y 150..450. Each drag pushes one side past the
  // 200-pixel floor: that side stops where the split is exactly 200 across, the other
  // follows the mouse (scan = 2 x screen).
  const std::vector<TCornerCase> cases = {
      // Corner 4 to x 300 (width would be 100), y 520: x 200..400, y 150..520.
      {"corner 4, too narrow", {300, 225}, {150, 260}, 300, 335, 200, 370},
      // Corner 1 to x 500 (width 100), y 80: x 400..600, y 80..450.
      {"corner 1, too narrow", {100, 75}, {250, 40}, 500, 265, 200, 370},
      // Corner 2 to x 560, y 400 (height 50): x 200..560, y 250..450.
      {"corner 2, too low", {300, 75}, {280, 200}, 380, 350, 360, 200},
      // Corner 3 to x 0, y 200 (height 50): x 0..600, y 150..350.
      {"corner 3, too low", {100, 225}, {0, 100}, 300, 250, 600, 200},
      // Both ways at once: x 200..400, y 150..350.
      {"corner 4, too small", {300, 225}, {120, 100}, 300, 250, 200, 200},
      // Within the floor the corner simply follows: x 200..560, y 150..480.
      {"corner 4, free", {300, 225}, {280, 240}, 380, 315, 360, 330},
  };
  for (const TCornerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()});
    bench.Press(c.press);
    ASSERT_EQ(Name(bench.editor->Action().funct), "corner");
    bench.Move(c.to);
    ExpectGeometry(bench.Split(0), c.cx, c.cy, c.width, c.height);
    EXPECT_EQ(bench.Split(0).rotangle, 0);
    bench.Release(c.to);
    EXPECT_TRUE(bench.host.Called("finished 0"));
  }
}

TEST(SplitEditingMouse, EachCornerStepStartsFromTheSplitAsPressed) {
  TBench bench({MainSplit()});
  bench.Press({300, 225});
  bench.Move({150, 260}); // held at 200 wide
  bench.Move({280, 240}); // back within the floor: exactly as one step from the press
  ExpectGeometry(bench.Split(0), 380, 315, 360, 330);
  bench.Release({280, 240});
}

struct TEdgeCase {
  const char* name;
  QPoint press; // 3 pixels inside the edge
  std::vector<QPoint> moves;
  std::vector<std::array<long double, 4>> after; // centre x, centre y, width, height after each move
};

TEST(SplitEditingMouse, AnEdgeDragBelowTwoHundredStopsAtTheLastAcceptedPosition) {
  // The split spans scan x 200..600, y 150..450; the press is 3 pixels inside the edge,
  // so the edge moves by the mouse's travel from there. The second move of each row would
  // leave 160 or 190 pixels and is refused; the third leaves 220 or 200 and is taken.
  const std::vector<TEdgeCase> cases = {
      {"left", {103, 150}, {{153, 150}, {223, 150}, {193, 150}},
       {{{450, 300, 300, 300}}, {{450, 300, 300, 300}}, {{490, 300, 220, 300}}}},
      {"right", {297, 150}, {{247, 150}, {177, 150}, {207, 150}},
       {{{350, 300, 300, 300}}, {{350, 300, 300, 300}}, {{310, 300, 220, 300}}}},
      {"top", {200, 78}, {{200, 103}, {200, 133}, {200, 128}},
       {{{400, 325, 400, 250}}, {{400, 325, 400, 250}}, {{400, 350, 400, 200}}}},
      {"bottom", {200, 222}, {{200, 197}, {200, 167}, {200, 172}},
       {{{400, 275, 400, 250}}, {{400, 275, 400, 250}}, {{400, 250, 400, 200}}}},
  };
  for (const TEdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()});
    bench.Press(c.press);
    ASSERT_EQ(Name(bench.editor->Action().funct), "edge");
    for (std::size_t i = 0; i < c.moves.size(); ++i) {
      SCOPED_TRACE("move " + std::to_string(i));
      bench.Move(c.moves[i]);
      ExpectGeometry(bench.Split(0), c.after[i][0], c.after[i][1], c.after[i][2], c.after[i][3]);
    }
    bench.Release(c.moves.back());
    EXPECT_TRUE(bench.host.Called("finished 0"));
  }
}

TEST(SplitEditingSteps, ATurnedSplitDraggedPastTheFloorIsNotTurnedInsideOut) {
  // 1500 x 1000 turned 30 degrees: its top edge spans 1500 * cos 30 = 1299 pixels along
  // x. Corner 1 dragged 3000 pixels to the right stops where that span is 200; the split
  // keeps its angle and is 200 / cos 30 wide along its own axis.
  const TFrame original = SplitAt(2000, 2000, 1500, 1000, 30);
  TFrame split = original;
  CornerStep(split, original, 1, 3000, 0);
  EXPECT_NEAR(static_cast<double>(split.rotpts[1].X - split.rotpts[0].X), 200, 1e-9);
  EXPECT_NEAR(static_cast<double>(split.width), 200 / std::cos(std::numbers::pi / 6), 1e-9);
  EXPECT_NEAR(static_cast<double>(split.height), 1000, 1e-9);
  EXPECT_EQ(split.rotangle, 30);
  // The right side did not move.
  EXPECT_NEAR(static_cast<double>(split.rotpts[1].X), static_cast<double>(original.rotpts[1].X), 1e-9);
  EXPECT_NEAR(static_cast<double>(split.rotpts[3].Y), static_cast<double>(original.rotpts[3].Y), 1e-9);
}

TEST(SplitEditingSteps, EdgeStepsOfATurnedSplitSlideAlongItsEdges) {
  // The left side of a split turned 20 degrees, moved 100 pixels in x, slides along the
  // top edge: 100 / cos 20 shorter, same height, same angle, right side in place.
  const TFrame original = SplitAt(1000, 1000, 800, 500, 20);
  TFrame split = original;
  ASSERT_TRUE(EdgeStep(split, original, 1, 100, 0));
  EXPECT_NEAR(static_cast<double>(split.width), 800 - 100 / std::cos(std::numbers::pi / 9), 1e-9);
  EXPECT_NEAR(static_cast<double>(split.height), 500, 1e-9);
  EXPECT_EQ(split.rotangle, 20);
  for (std::size_t k : {std::size_t{1}, std::size_t{3}}) {
    EXPECT_NEAR(static_cast<double>(split.rotpts[k].X), static_cast<double>(original.rotpts[k].X), 1e-9);
    EXPECT_NEAR(static_cast<double>(split.rotpts[k].Y), static_cast<double>(original.rotpts[k].Y), 1e-9);
  }
  // An edge outside 1..4 is refused and changes nothing.
  TFrame untouched = original;
  EXPECT_FALSE(EdgeStep(untouched, original, 5, 100, 100));
  EXPECT_EQ(untouched.centerpt, original.centerpt);
  EXPECT_EQ(untouched.width, original.width);
}

// --- A press and release that move nothing ---

TEST(SplitEditingMouse, APressAndReleaseWithoutMovingChangesNothing) {
  struct TCase {
    const char* name;
    std::vector<QPoint> path; // press at the first point, move through the rest, release at the last
  };
  const std::vector<TCase> cases = {
      {"inside", {{200, 150}}},
      {"on a corner", {{300, 225}}},
      {"on an edge", {{103, 150}}},
      {"in a ring", {{312, 241}}},
      {"inside, away and back", {{200, 150}, {230, 170}, {200, 150}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()});
    bench.Press(c.path.front());
    for (std::size_t i = 1; i < c.path.size(); ++i)
      bench.Move(c.path[i]);
    bench.Release(c.path.back());
    const TFrame before = MainSplit();
    ExpectGeometry(bench.Split(0), before.centerpt.X, before.centerpt.Y, before.width, before.height);
    EXPECT_EQ(bench.Split(0).rotangle, 0);
    EXPECT_FALSE(bench.host.document.SplitsChanged);
    EXPECT_FALSE(bench.host.Called("finished 0"));
    EXPECT_EQ(bench.host.selected, 0);
  }
}

TEST(SplitEditingMouse, AMoveShiftsTheSplitAndFinishesTheEdit) {
  TBench bench({MainSplit()});
  bench.Press({200, 150});
  bench.Move({215, 150});
  bench.Move({230, 170});
  const int redraws = bench.host.redraws;
  EXPECT_GE(redraws, 2); // every step repaints
  bench.Release({230, 170});
  ExpectGeometry(bench.Split(0), 460, 340, 400, 300);
  EXPECT_EQ(bench.Split(0).rotpts[0], (TFPoint{260, 190}));
  // The drag only showed the move: the edit is proposed with the split as it was pressed
  // still in the document, and recording it is the host's.
  ExpectGeometry(bench.host.asItWasAtThePress, 400, 300, 400, 300);
  EXPECT_FALSE(bench.host.document.SplitsChanged);
  EXPECT_EQ(std::count(bench.host.calls.begin(), bench.host.calls.end(), "finished 0"), 1);
  // The moves after the release belong to no drag.
  bench.Move({300, 250});
  EXPECT_EQ(bench.Split(0).centerpt, (TFPoint{460, 340}));
}

TEST(SplitEditingMouse, ADragWhoseSplitVanishedEndsQuietly) {
  TBench bench({MainSplit()});
  bench.Press({200, 150});
  bench.host.document.Splits.clear(); // say, deleted by a hotkey in the middle of the drag
  bench.Move({230, 170});
  bench.Release({230, 170});
  EXPECT_FALSE(bench.host.document.SplitsChanged);
  EXPECT_FALSE(bench.host.Called("finished 0"));
  EXPECT_EQ(bench.editor->Action().frame, -1);
}

// --- Add mode ---

struct TAddCase {
  const char* name;
  int W, H; // the scan size, which sets the zoom
  QPoint press;
  QPoint release;
  long double cx, cy, width, height;
};

TEST(SplitEditingMouse, AddModeDrawsASplitByItsDiagonal) {
  const std::vector<TAddCase> cases = {
      // rrx = 2: a 10 x 10 diagonal is below 100 screen pixels both ways, so the split is
      // 100 screen pixels, 200 scan pixels, square, about the diagonal's middle.
      {"10 x 10 at rrx 2", 800, 600, {50, 50}, {60, 60}, 110, 110, 200, 200},
      // Drawn from bottom-right to top-left, 150 x 40: wide enough, too low.
      {"150 x 40 backwards at rrx 2", 800, 600, {300, 200}, {150, 160}, 450, 360, 300, 200},
      // A 1000 x 750 scan in the 400 x 300 view: rrx 2.5, the square 250 scan pixels.
      {"10 x 10 at rrx 2.5", 1000, 750, {50, 50}, {60, 60}, 137.5L, 137.5L, 250, 250},
  };
  for (const TAddCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()}, 0, c.W, c.H);
    bench.host.addMode = true;
    bench.Press(c.press);
    EXPECT_TRUE(bench.editor->DrawingNewSplit());
    bench.Move(c.release);
    bench.Release(c.release);
    ASSERT_EQ(bench.host.document.Splits.size(), 2u);
    const TFrame& split = bench.Split(1);
    EXPECT_NEAR(static_cast<double>(split.centerpt.X), static_cast<double>(c.cx), 1e-9);
    EXPECT_NEAR(static_cast<double>(split.centerpt.Y), static_cast<double>(c.cy), 1e-9);
    EXPECT_NEAR(static_cast<double>(split.width), static_cast<double>(c.width), 1e-9);
    EXPECT_NEAR(static_cast<double>(split.height), static_cast<double>(c.height), 1e-9);
    EXPECT_EQ(split.rotangle, 0);
    EXPECT_NEAR(static_cast<double>(split.rotpts[0].X), static_cast<double>(c.cx - c.width / 2), 1e-9);
    EXPECT_NEAR(static_cast<double>(split.rotpts[3].Y), static_cast<double>(c.cy + c.height / 2), 1e-9);
    // Naming and recording it are the host's (the controller's).
    EXPECT_FALSE(bench.host.document.SplitsChanged);
    EXPECT_FALSE(bench.host.addMode);
    EXPECT_FALSE(bench.editor->DrawingNewSplit());
    const std::vector<std::string> tail(bench.host.calls.end() - 2, bench.host.calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"add mode off", "added 1"}));
    // The first split is untouched and no drag began.
    ExpectGeometry(bench.Split(0), 400, 300, 400, 300);
    EXPECT_FALSE(bench.host.Called("finished 0"));
  }
}

TEST(SplitEditingMouse, AddModeWaitsForAPressAndEndsWithoutAScan) {
  {
    SCOPED_TRACE("a release without a press");
    TBench bench({MainSplit()});
    bench.host.addMode = true;
    bench.Release({60, 60});
    EXPECT_EQ(bench.host.document.Splits.size(), 1u);
    EXPECT_TRUE(bench.host.addMode);
  }
  {
    SCOPED_TRACE("a right press draws nothing");
    TBench bench({MainSplit()});
    bench.host.addMode = true;
    bench.Press({360, 280}, Qt::RightButton);
    EXPECT_FALSE(bench.editor->DrawingNewSplit());
    bench.Release({360, 280}, Qt::RightButton);
    EXPECT_EQ(bench.host.document.Splits.size(), 1u);
    EXPECT_TRUE(bench.host.addMode);
  }
  {
    SCOPED_TRACE("a press with no scan loaded");
    TBench bench({});
    bench.host.document.SourceName.clear();
    bench.host.addMode = true;
    bench.Press({60, 60});
    EXPECT_FALSE(bench.host.addMode);
    EXPECT_FALSE(bench.editor->DrawingNewSplit());
    bench.Release({60, 60});
    EXPECT_TRUE(bench.host.document.Splits.empty());
  }
  {
    SCOPED_TRACE("add mode left while drawing");
    TBench bench({MainSplit()});
    bench.host.addMode = true;
    bench.Press({50, 50});
    bench.host.addMode = false; // the highlighted button, or INSERT again
    bench.Move({80, 80});
    bench.Release({80, 80});
    EXPECT_EQ(bench.host.document.Splits.size(), 1u);
    EXPECT_FALSE(bench.editor->DrawingNewSplit());
  }
}

TEST(SplitEditingMouse, TheDiagonalIsDrawnOverThePicture) {
  TBench bench({});
  bench.host.addMode = true;
  bench.Press({100, 150});
  bench.Move({300, 150});
  QImage image(bench.view.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  bench.view.render(&image);
  // A 5-pixel line in the selection colour with a 1-pixel light line along its middle.
  EXPECT_EQ(image.pixel(200, 150) | 0xff000000u, qRgb(240, 231, 224));
  EXPECT_EQ(image.pixel(200, 148) | 0xff000000u, qRgb(43, 87, 154));
  EXPECT_EQ(image.pixel(200, 152) | 0xff000000u, qRgb(43, 87, 154));
  EXPECT_NE(image.pixel(200, 160) | 0xff000000u, qRgb(43, 87, 154));
  bench.Release({300, 150});
  image.fill(Qt::magenta);
  bench.view.render(&image);
  EXPECT_NE(image.pixel(200, 150) | 0xff000000u, qRgb(240, 231, 224)); // gone with the press
}

// --- Click, right click, double click ---

TEST(SplitEditingMouse, AClickInsideASplitShowsItsTurnButtons) {
  struct TCase {
    const char* name;
    std::vector<QPoint> path; // press at the first point, move through the rest, release at the last
    bool turnButtons;
  };
  const std::vector<TCase> cases = {
      {"inside", {{200, 150}}, true},
      {"inside, moved", {{200, 150}, {220, 160}}, true},
      {"on a corner", {{300, 225}}, false},
      {"on bare scan", {{360, 280}}, false},
      // The edge refuses to follow (the split would be 160 wide), so the release is
      // inside the split; but the press was a resize, not a click on the picture.
      {"an edge drag released inside", {{103, 150}, {223, 150}}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()});
    bench.Press(c.path.front());
    for (std::size_t i = 1; i < c.path.size(); ++i)
      bench.Move(c.path[i]);
    bench.Release(c.path.back());
    EXPECT_EQ(bench.host.Called("turn buttons 0"), c.turnButtons);
  }
}

TEST(SplitEditingMouse, ARightClickSelectsAndAsksForTheMenu) {
  // Split 0 as usual, split 1 at screen (312..387, 212..287).
  struct TCase {
    const char* name;
    int selected;
    bool addMode;
    bool scan;
    QPoint at;
    int selectedAfter;
    bool menu;
  };
  const std::vector<TCase> cases = {
      {"on an unselected split", 0, false, true, {350, 250}, 1, true},
      {"on the selected split", 0, false, true, {200, 150}, 0, true},
      {"on bare scan, a split selected", 0, false, true, {50, 280}, 0, false},
      {"on bare scan, nothing selected", -1, false, true, {50, 280}, -1, true},
      {"in add mode on bare scan", 0, true, true, {50, 280}, 0, true},
      {"without a scan", -1, false, false, {50, 280}, -1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit(), SplitAt(700, 500, 150, 150)}, c.selected);
    bench.host.addMode = c.addMode;
    if (!c.scan)
      bench.host.document.SourceName.clear();
    bench.Press(c.at, Qt::RightButton);
    bench.ContextMenu(c.at);
    bench.Release(c.at, Qt::RightButton);
    EXPECT_EQ(bench.host.selected, c.selectedAfter);
    EXPECT_EQ(bench.host.Called("menu"), c.menu);
    if (c.menu) {
      EXPECT_EQ(bench.host.menuAt, bench.view.mapToGlobal(c.at));
      // The selection came before the menu.
      EXPECT_EQ(bench.host.calls.back(), "menu");
    }
    // A right press neither drags nor draws.
    EXPECT_EQ(bench.Split(0).centerpt, (TFPoint{400, 300}));
    EXPECT_EQ(bench.host.document.Splits.size(), 2u);
    EXPECT_FALSE(bench.host.document.SplitsChanged);
  }
}

TEST(SplitEditingMouse, ADoubleClickAsksForFineTuneAndStartsNoDrag) {
  TBench bench({MainSplit()});
  bench.Press({200, 150});
  bench.Release({200, 150});
  QTest::mouseDClick(&bench.view, Qt::LeftButton, {}, {200, 150});
  EXPECT_EQ(bench.host.calls.back(), "fine-tune 0");
  // The button is still down from the double click; the split must not follow it.
  bench.Move({240, 170});
  bench.Release({240, 170});
  EXPECT_EQ(bench.Split(0).centerpt, (TFPoint{400, 300}));
  EXPECT_FALSE(bench.host.document.SplitsChanged);
  EXPECT_EQ(std::count(bench.host.calls.begin(), bench.host.calls.end(), "turn buttons 0"), 1);

  // A third quick press, before the mouse has moved, starts no drag either.
  TBench triple({MainSplit()});
  triple.Press({200, 150});
  triple.Release({200, 150});
  QTest::mouseDClick(&triple.view, Qt::LeftButton, {}, {200, 150});
  triple.Release({200, 150});
  triple.Press({200, 150});
  EXPECT_EQ(triple.editor->Action().frame, -1);
  triple.Move({240, 170});
  triple.Release({240, 170});
  EXPECT_EQ(triple.Split(0).centerpt, (TFPoint{400, 300}));
  // Once the mouse has moved, presses work again.
  triple.Press({240, 170});
  triple.Move({250, 170});
  triple.Release({250, 170});
  EXPECT_EQ(triple.Split(0).centerpt, (TFPoint{420, 300}));

  TBench bare({MainSplit()});
  bare.Press({360, 280});
  bare.Release({360, 280});
  QTest::mouseDClick(&bare.view, Qt::LeftButton, {}, {360, 280});
  bare.Release({360, 280});
  EXPECT_FALSE(bare.host.Called("fine-tune -1"));
  EXPECT_TRUE(bare.host.calls.empty());
}

// --- The cursor ---

TEST(SplitEditingCursor, TellsWhatAPressWouldDo) {
  struct TCase {
    const char* name;
    QPoint at;
    Qt::CursorShape shape;
  };
  const std::vector<TCase> cases = {
      {"bare scan", {360, 280}, Qt::ArrowCursor},
      {"inside", {200, 150}, Qt::SizeAllCursor},
      {"corner 1", {94, 67}, Qt::SizeFDiagCursor},
      {"corner 2", {306, 67}, Qt::SizeBDiagCursor},
      {"corner 3", {94, 233}, Qt::SizeBDiagCursor},
      {"corner 4", {306, 233}, Qt::SizeFDiagCursor},
      {"left edge", {103, 150}, Qt::SplitHCursor},
      {"right edge", {297, 150}, Qt::SplitHCursor},
      {"top edge", {200, 78}, Qt::SplitVCursor},
      {"bottom edge", {200, 222}, Qt::SplitVCursor},
      {"ring", {312, 241}, Qt::BitmapCursor},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TBench bench({MainSplit()});
    bench.view.setCursor(Qt::WaitCursor);
    bench.editor->UpdateCursorAt(c.at);
    EXPECT_EQ(bench.view.cursor().shape(), c.shape);
  }
}

TEST(SplitEditingCursor, ResizeCursorsTurnWithTheSplit) {
  struct TCase {
    const char* name;
    long double angle;
    TFQFunction funct;
    int corner, edge;
    Qt::CursorShape shape;
  };
  // The drag direction of an edge is its normal (0 or 90 degrees) turned by the angle,
  // of a corner its diagonal (45 or 135); each snaps to the nearest of 0, 45, 90, 135.
  const std::vector<TCase> cases = {
      {"left edge at 20 degrees", 20, fqfEdge, 0, 1, Qt::SplitHCursor},
      {"left edge at 30 degrees", 30, fqfEdge, 0, 1, Qt::SizeFDiagCursor},
      {"left edge at -30 degrees", -30, fqfEdge, 0, 1, Qt::SizeBDiagCursor},
      {"top edge at 30 degrees", 30, fqfEdge, 0, 2, Qt::SizeBDiagCursor},
      {"bottom edge at -30 degrees", -30, fqfEdge, 0, 4, Qt::SizeFDiagCursor},
      {"corner 1 at 30 degrees", 30, fqfCorner, 1, 0, Qt::SizeVerCursor},
      {"corner 2 at 30 degrees", 30, fqfCorner, 2, 0, Qt::SizeHorCursor},
      {"corner 4 at -30 degrees", -30, fqfCorner, 4, 0, Qt::SizeHorCursor},
      {"corner 3 at 10 degrees", 10, fqfCorner, 3, 0, Qt::SizeBDiagCursor},
      {"ring at 30 degrees", 30, fqfRotCorner, 1, 0, Qt::BitmapCursor},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TSplitList splits = {SplitAt(400, 300, 400, 300, c.angle)};
    TFQAction hit;
    hit.funct = c.funct;
    hit.frame = 0;
    hit.corner = c.corner;
    hit.edge = c.edge;
    EXPECT_EQ(CursorShapeFor(hit, splits), c.shape);
  }
  TFQAction stale;
  stale.funct = fqfPicture;
  stale.frame = 4;
  EXPECT_EQ(CursorShapeFor(stale, {MainSplit()}), Qt::ArrowCursor);
}

TEST(SplitEditingCursor, AddModeAndTheWhiteAroundThePicture) {
  {
    SCOPED_TRACE("add mode");
    TBench bench({MainSplit()});
    bench.host.addMode = true;
    bench.editor->UpdateCursorAt({200, 150});
    EXPECT_EQ(bench.view.cursor().shape(), Qt::CrossCursor);
    bench.Press({50, 50});
    bench.editor->UpdateCursorAt({80, 80});
    EXPECT_EQ(bench.view.cursor().shape(), Qt::SizeFDiagCursor);
    bench.Release({80, 80});
  }
  {
    SCOPED_TRACE("a wide scan: white below the picture");
    // 800 x 300 in 400 x 300: rx 0.5, the picture 400 x 150.
    TBench bench({SplitAt(400, 150, 400, 200)}, -1, 800, 300);
    bench.editor->UpdateCursorAt({200, 75});
    EXPECT_EQ(bench.view.cursor().shape(), Qt::SizeAllCursor);
    bench.editor->UpdateCursorAt({200, 220}); // white, part of the view
    EXPECT_EQ(bench.view.cursor().shape(), Qt::ArrowCursor);
    bench.view.setCursor(Qt::WaitCursor);
    bench.editor->UpdateCursorAt({200, 320}); // outside the view: left alone
    EXPECT_EQ(bench.view.cursor().shape(), Qt::WaitCursor);
    // Nor does a press in the white start anything.
    bench.Press({200, 220});
    EXPECT_EQ(bench.editor->Action().frame, -1);
    bench.Release({200, 220});
  }
}

TEST(SplitEditingCursor, TheTimerFollowsThePointer) {
  TBench bench({MainSplit()});
  bench.view.show();
  QCursor::setPos(bench.view.mapToGlobal(QPoint(306, 233)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bench.view.cursor().shape() == Qt::SizeFDiagCursor; }, 3000));
  QCursor::setPos(bench.view.mapToGlobal(QPoint(200, 150)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bench.view.cursor().shape() == Qt::SizeAllCursor; }, 3000));
}

TEST(SplitEditingCursor, TheRotationCursorIsDrawnAtTheScreensDensity) {
  for (qreal ratio : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE(ratio);
    const QCursor cursor = RotationCursor(ratio);
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
    const QPixmap pixmap = cursor.pixmap();
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.devicePixelRatio(), ratio);
    EXPECT_EQ(pixmap.width(), static_cast<int>(std::ceil(32 * ratio)));
    EXPECT_EQ(cursor.hotSpot(), QPoint(16, 16));
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int black = 0;
    int white = 0;
    int clear = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        if (qAlpha(p) == 0)
          ++clear;
        else if (qAlpha(p) == 255 && qGray(p) < 40)
          ++black;
        else if (qAlpha(p) == 255 && qGray(p) > 215)
          ++white;
      }
    }
    // A dark ring with a light rim, on a clear ground.
    EXPECT_GT(black, 40 * ratio * ratio);
    EXPECT_GT(white, 40 * ratio * ratio);
    EXPECT_GT(clear, image.width() * image.height() / 2);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
  }
}

} // namespace
} // namespace fq::test
