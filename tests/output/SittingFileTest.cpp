// The sitting file: a list of scans with their states and splits written and read back
// exactly, and a damaged file read as far as it holds.
#include "output/SittingFile.h"

#include "support/TestFiles.h"
#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fq::test {
namespace {

// Builds a two-scan record whose first scan sets most of the checked fields away from their
// defaults, including a non-ASCII split name, a negative angle and two different name states. The
// second scan keeps the defaults, so a field dropped or swapped between scans in the file shows up
// as a mismatch.
TSittingRecord TwoScans() {
  TSittingRecord record;
  TSittingScan first;
  first.source = "/photos/box 1/scan *1*.jpg";
  first.name = first.source;
  first.state = TScanState::Edited;
  first.hasLayout = true;
  first.width = 3000;
  first.height = 2000;
  first.dpi = 300;
  first.selected = 1;
  first.splitsChanged = true;
  first.doubtful = true;
  // These coordinates and the angle carry many fractional digits, and the checks below compare
  // with exact equality, so the file must hold them without rounding.
  first.splits = {SplitAt(600.125L, 800.0625L, 800.5L, 550.25L, 1.2345678901234L, {.name = "Äpfel_1.jpg", .method = 5}),
                  SplitAt(1500, 800, 800, 550, -3, {.name = "x_2.png", .rotate = rotLeft, .fliphorz = true})};
  first.splits[0].nameinfo = fnSaved;
  first.splits[0].changed = false;
  first.splits[0].ScanDPI = 300;
  first.splits[1].nameinfo = fnTaken;
  first.splits[1].changed = true;
  TSittingScan second;
  second.source = "/photos/box 1/scan 2.tif";
  second.name = second.source;
  record.scans = {first, second};
  // current indexes record.scans; 1 selects the second scan.
  record.current = 1;
  return record;
}

TEST(SittingFile, ARecordComesBackExactly) {
  TempDir dir;
  const TSittingRecord written = TwoScans();
  ASSERT_TRUE(SaveSitting(dir / "settings", written));
  const std::optional<TSittingRecord> read = LoadSitting(dir / "settings");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->current, 1);
  ASSERT_EQ(read->scans.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const TSittingScan& a = written.scans[i];
    const TSittingScan& b = read->scans[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(b.source, a.source);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.state, a.state);
    EXPECT_EQ(b.hasLayout, a.hasLayout);
    EXPECT_EQ(b.width, a.width);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(b.selected, a.selected);
    EXPECT_EQ(b.splitsChanged, a.splitsChanged);
    EXPECT_EQ(b.doubtful, a.doubtful);
    ASSERT_EQ(b.splits.size(), a.splits.size());
    for (std::size_t j = 0; j < a.splits.size(); ++j) {
      const TFrame& s = a.splits[j];
      const TFrame& t = b.splits[j];
      EXPECT_EQ(t.centerpt, s.centerpt);
      EXPECT_EQ(t.width, s.width);
      EXPECT_EQ(t.height, s.height);
      EXPECT_EQ(t.rotangle, s.rotangle);
      EXPECT_EQ(t.rotpts, s.rotpts);
      EXPECT_EQ(t.rotate, s.rotate);
      EXPECT_EQ(t.fliphorz, s.fliphorz);
      EXPECT_EQ(t.flipvert, s.flipvert);
      EXPECT_EQ(t.filename, s.filename);
      EXPECT_EQ(t.nameinfo, s.nameinfo);
      EXPECT_EQ(t.changed, s.changed);
      EXPECT_EQ(t.ScanDPI, s.ScanDPI);
      EXPECT_EQ(t.method, s.method);
    }
  }
  // Nothing is left beside the file while it is written.
  std::size_t files = 0;
  // Counts every entry of the settings folder, files and folders alike, so a count of 1 means the
  // saved file stands alone.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir / "settings"))
    ++files;
  EXPECT_EQ(files, 1u);
}

TEST(SittingFile, ADamagedFileIsReadAsFarAsItHolds) {
  struct TCase {
    const char* what;
    const char* text;
    std::size_t scans;
    std::int32_t current;
    std::size_t splitsOfFirst;
  };
  // The expected counts follow the sections present, not the claims. Count=5 with a single [Scan0]
  // gives one scan, and Current=3 falls back to 0; with no scan, current is -1. In the last case
  // Splits=3 yields the one split section, Selected=7 becomes -1, CenterY=nonsense reads as 0 and
  // Rotation=9 reads as no turn.
  const std::vector<TCase> cases = {
      {"no file content", "", 0, -1, 0},
      {"more scans claimed than there are", "[Sitting]\nCount=5\nCurrent=3\n[Scan0]\nSource=a.jpg\n", 1, 0, 0},
      {"a negative count", "[Sitting]\nCount=-2\n[Scan0]\nSource=a.jpg\n", 0, -1, 0},
      {"splits claimed, one there, a turn out of range",
       "[Sitting]\nCount=1\nCurrent=0\n[Scan0]\nSource=a.jpg\nLayout=1\nSplits=3\nSelected=7\n"
       "[Scan0.Split0]\nCenterX=10\nCenterY=nonsense\nWidth=4\nHeight=2\nRotation=9\n",
       1, 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    // ReadSitting takes a parsed document, so these cases need no file on disk.
    const TSittingRecord record = ReadSitting(TIniDocument::Parse(c.text));
    ASSERT_EQ(record.scans.size(), c.scans);
    EXPECT_EQ(record.current, c.current);
    if (c.scans == 0)
      continue;
    const TSittingScan& scan = record.scans[0];
    EXPECT_EQ(scan.source, "a.jpg");
    ASSERT_EQ(scan.splits.size(), c.splitsOfFirst);
    if (c.splitsOfFirst > 0) {
      EXPECT_EQ(scan.selected, -1) << "a selection beyond the splits";
      EXPECT_EQ(scan.splits[0].centerpt, (TFPoint{10, 0}));
      EXPECT_EQ(scan.splits[0].rotate, rotNone);
      EXPECT_TRUE(scan.splits[0].changed) << "a split of unknown state is unsaved";
    }
  }
}

// A missing file yields an empty optional, whereas damaged text still yields a record.
TEST(SittingFile, NoFileIsNoSitting) {
  TempDir dir;
  EXPECT_FALSE(LoadSitting(dir / "settings").has_value());
}

} // namespace
} // namespace fq::test
