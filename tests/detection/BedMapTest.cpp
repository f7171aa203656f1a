// The bed map: which cells count as bed where content showed that no split covers.
#include "detection/refine/BedMap.h"

#include "PrintScene.h"

#include <gtest/gtest.h>

namespace fq {
namespace {

// A white bed with three plain patches and no split: a dark one (a print's night sky), a
// darker shade of the bed's own colour (a passport photo's plain grey backdrop) and
// another dark one away from the places in doubt. In doubt, neither the sky nor the
// backdrop is bed. Cells of 32 px; each patch covers whole cells.
TEST(BedMap, DoubtfulPlacesKeepOnlyTheBedsColour) {
  const TPrint sky{.cx = 320, .cy = 320, .width = 256, .height = 256, .base = {40, 50, 90}, .textured = false,
                   .edgeShadow = false};
  const TPrint backdrop{.cx = 704, .cy = 320, .width = 256, .height = 256, .base = {189, 189, 189},
                      .textured = false, .edgeShadow = false};
  const TPrint elsewhere{.cx = 320, .cy = 960, .width = 256, .height = 256, .base = {40, 50, 90}, .textured = false,
                         .edgeShadow = false};
  const TRaster scan = DrawScene(1024, 1280, 236, {sky, backdrop, elsewhere});
  const TCellStats cells(scan, 32, 4, 4);
  TDoubtfulBed doubtful{.areas = {SplitAt(512, 320, 768, 320, 0)}, .typical = {236, 236, 236}};
  const TBedMap plain(cells, {}, 0);
  const TBedMap doubting(cells, {}, 0, TBedFill::neighbourWaves, &doubtful);
  // The middle cell of each patch.
  struct Probe {
    const char* what;
    int column, row;
    bool bedWithoutDoubt, bedInDoubt;
  };
  for (const Probe& p : {Probe{"dark patch in doubt", 10, 10, true, false}, Probe{"shade in doubt", 22, 10, true, false},
                         Probe{"dark patch elsewhere", 10, 30, true, true}, Probe{"plain bed in doubt", 16, 6, true, true}}) {
    EXPECT_EQ(plain.Known(p.column, p.row), p.bedWithoutDoubt) << p.what;
    EXPECT_EQ(doubting.Known(p.column, p.row), p.bedInDoubt) << p.what;
  }
  // Where a cell is not bed, the map holds the bed's colour round it, not the patch's.
  EXPECT_GT(doubting.Cell(10, 10)[0], 200);
  EXPECT_LT(plain.Cell(10, 10)[0], 60);
}

} // namespace
} // namespace fq
