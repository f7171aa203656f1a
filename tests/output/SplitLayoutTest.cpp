/*
 * Checks how split layouts are kept in previous.bkf inside a settings folder. WriteSplitLayout
 * fills an INI document with a [Header] (FrameCount, Width, Height) and one [FrameN] section of
 * six keys per split, and SaveSplitLayout writes that document to the folder. ReadSplitLayout and
 * LoadSplitLayout turn the text back into a TSplitLayout. Numbers are stored as integers in
 * hundredths, rounded half to even. Loading trusts the count only as far as consecutive sections
 * exist and kMaxLayoutSplits allows, and only geometry and the quarter turn survive the trip.
 */
#include "output/SplitLayout.h"

#include "support/TestFiles.h"
#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::FileText;

using test::SplitAt;
using test::TempDir;

// A layout text whose header claims `count` splits and which holds `sections` of them.
std::string LayoutText(const std::string& count, int sections) {
  std::string text = "[Header]\nFrameCount=" + count + "\nWidth=2000\nHeight=1500\n";
  // Appending "00" to 100 + i writes the centre in hundredths, so frame 0 holds 10000 and loads as
  // X = 100.
  for (int i = 0; i < sections; ++i)
    text += "[Frame" + std::to_string(i) + "]\nCenterPtX=" + std::to_string(100 + i) +
            "00\nCenterPtY=5000\nWidth=1000\nHeight=800\nRotation=1\nRotAngle=-150\n";
  return text;
}

TEST(SplitLayout, ValuesAreStoredInHundredthsRoundedHalfToEven) {
  struct Case {
    long double value;
    std::int32_t stored;
    long double loaded;
  };
  // The four from one split: 123456.7 -> 123457; 8912.5 and -112.5 are ties and go to
  // the even neighbour; 50000.4 -> 50000. The others are ties that are exact in binary.
  const std::vector<Case> cases{{1234.567L, 123457, 1234.57L}, {89.125L, 8912, 89.12L}, {500.004L, 50000, 500},
                                {-1.125L, -112, -1.12L},       {0.375L, 38, 0.38L},     {-0.125L, -12, -0.12L},
                                {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<double>(c.value)));
    TIniDocument ini;
    // Each case puts one value into all five numeric fields, so every key must show the same
    // stored integer; 10 and 20 are the header's width and height.
    ASSERT_TRUE(WriteSplitLayout(ini, {SplitAt(c.value, c.value, c.value, c.value, c.value)}, 10, 20));
    for (const char* key : {"CenterPtX", "CenterPtY", "Width", "Height", "RotAngle"})
      EXPECT_EQ(ini.Value("Frame0", key), std::to_string(c.stored)) << key;
    // Parsing ini.Text() sends the values through the written text rather than the in-memory
    // document.
    const TSplitLayout layout = ReadSplitLayout(TIniDocument::Parse(ini.Text()));
    ASSERT_EQ(layout.splits.size(), 1u);
    const TFrame& split = layout.splits[0];
    // value / 100 in long double is the nearest long double to the decimal, as is the literal.
    EXPECT_EQ(split.centerpt.X, c.loaded);
    EXPECT_EQ(split.centerpt.Y, c.loaded);
    EXPECT_EQ(split.width, c.loaded);
    EXPECT_EQ(split.height, c.loaded);
    EXPECT_EQ(split.rotangle, c.loaded);
  }
}

TEST(SplitLayout, FileHoldsHeaderAndSixKeysPerSplit) {
  TempDir settings;
  const TSplitList splits{SplitAt(1234.567L, 89.125L, 500.004L, 300, -1.125L, {.rotate = rotLeft}),
                          SplitAt(10, 20, 30, 40, 0, {.rotate = rot180})};
  ASSERT_TRUE(SaveSplitLayout(settings.Path(), splits, 2480, 3508));
  const std::string text = FileText(settings / "previous.bkf");
  // In the expected text 1234.567 becomes 123457, the tie 89.125 becomes 8912 and 300 becomes
  // 30000; rotLeft is written as 2 and rot180 as 3.
  EXPECT_EQ(text, "[Header]\nFrameCount=2\nWidth=2480\nHeight=3508\n"
                  "[Frame0]\nCenterPtX=123457\nCenterPtY=8912\nWidth=50000\nHeight=30000\nRotation=2\nRotAngle=-112\n"
                  "[Frame1]\nCenterPtX=1000\nCenterPtY=2000\nWidth=3000\nHeight=4000\nRotation=3\nRotAngle=0\n");
}

TEST(SplitLayout, RestoredSplitsKeepGeometryAndTurnsButNothingElse) {
  TempDir settings;
  TFrame split = SplitAt(640.5L, 480.25L, 300, 200, 2.5L, {.rotate = rotRight});
  // The flips, name, name state, resolution, method, order and pts are set away from their
  // defaults, so the checks below show that each one comes back at its default.
  split.fliphorz = true;
  split.flipvert = true;
  split.filename = "scan_1.jpg";
  split.nameinfo = fnSaved;
  split.ScanDPI = 600;
  split.method = 7;
  split.order = 1;
  split.pts[0] = {1, 2};
  ASSERT_TRUE(SaveSplitLayout(settings.Path(), {split}, 1280, 960));

  const auto layout = LoadSplitLayout(settings.Path());
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->width, 1280);
  EXPECT_EQ(layout->height, 960);
  ASSERT_EQ(layout->splits.size(), 1u);
  const TFrame& loaded = layout->splits[0];
  EXPECT_EQ(loaded.centerpt.X, 640.5L);
  EXPECT_EQ(loaded.centerpt.Y, 480.25L);
  EXPECT_EQ(loaded.rotangle, 2.5L);
  EXPECT_EQ(loaded.rotate, rotRight);
  EXPECT_EQ(loaded.rotpts, split.rotpts); // recomputed from the same values
  EXPECT_FALSE(loaded.fliphorz);
  EXPECT_FALSE(loaded.flipvert);
  EXPECT_TRUE(loaded.filename.empty());
  EXPECT_EQ(loaded.nameinfo, fnUnknown);
  EXPECT_EQ(loaded.ScanDPI, 0);
  EXPECT_EQ(loaded.method, 0);
  EXPECT_EQ(loaded.order, 0);
  EXPECT_EQ(loaded.pts[0], TFPoint{});
}

TEST(SplitLayout, FewerSplitsLeaveOldSectionsThatLoadingIgnores) {
  TempDir settings;
  TSplitList five;
  for (int i = 0; i < 5; ++i)
    five.push_back(SplitAt(100 * i + 50, 50, 80, 60, 0));
  ASSERT_TRUE(SaveSplitLayout(settings.Path(), five, 1000, 800));
  const TSplitList three(five.begin(), five.begin() + 3);
  // Saving three splits over five rewrites FrameCount but leaves [Frame3] and [Frame4] in the
  // file; the count alone keeps them out of the loaded layout.
  ASSERT_TRUE(SaveSplitLayout(settings.Path(), three, 1000, 800));

  const TIniDocument ini = TIniDocument::Load(settings / "previous.bkf");
  EXPECT_TRUE(ini.HasSection("Frame3"));
  EXPECT_TRUE(ini.HasSection("Frame4"));
  EXPECT_EQ(ini.ReadInteger("Header", "FrameCount", -1), 3);
  const auto layout = LoadSplitLayout(settings.Path());
  ASSERT_TRUE(layout.has_value());
  ASSERT_EQ(layout->splits.size(), 3u);
  // Split 2 was made at 100 * 2 + 50 = 250.
  EXPECT_EQ(layout->splits[2].centerpt.X, 250);
}

TEST(SplitLayout, SavingKeepsWhatTheFileHoldsBesideTheLayout) {
  TempDir settings;
  // The file already holds a leading comment, an unknown Grid key and an [Extra] section, and it
  // claims nine splits.
  const std::string before = "; made by a later version\n[Header]\nFrameCount=9\nGrid=4\n[Extra]\nKey=Value\n";
  test::WriteBytes(settings / "previous.bkf", std::vector<std::uint8_t>(before.begin(), before.end()));
  ASSERT_TRUE(SaveSplitLayout(settings.Path(), {SplitAt(10, 10, 10, 10, 0)}, 100, 100));
  const TIniDocument ini = TIniDocument::Load(settings / "previous.bkf");
  EXPECT_EQ(ini.Value("Header", "Grid"), "4");
  EXPECT_EQ(ini.Value("Extra", "Key"), "Value");
  EXPECT_EQ(ini.Value("Header", "FrameCount"), "1");
  EXPECT_TRUE(FileText(settings / "previous.bkf").starts_with("; made by a later version\n"));
}

TEST(SplitLayout, LoadReadsOnlySectionsThatExistAndNoMoreThanTheLimit) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t splits;
    std::int32_t width;
  };
  // Width is still read from the header when no split is kept, and with no header both width and
  // height are 0. Negative or non-numeric counts keep nothing, and the claimed count caps what is
  // read. A missing [Frame1] ends the list after one split even though [Frame2] exists.
  const std::vector<Case> cases{
      {"count 0", LayoutText("0", 2), 0, 2000},
      {"no header", "[Frame0]\nCenterPtX=100\n", 0, 0},
      {"empty file", "", 0, 0},
      {"negative count", LayoutText("-5", 2), 0, 2000},
      {"count not a number", LayoutText("many", 2), 0, 2000},
      {"a billion claimed, two present", LayoutText("1000000000", 2), 2, 2000},
      {"more present than claimed", LayoutText("2", 4), 2, 2000},
      {"more present than the limit", LayoutText("5000", static_cast<int>(kMaxLayoutSplits) + 5),
       kMaxLayoutSplits, 2000},
      {"a gap ends the list", "[Header]\nFrameCount=3\n[Frame0]\nWidth=100\n[Frame2]\nWidth=300\n", 1, 0},
  };
  for (const Case& c : cases) {
    const TSplitLayout layout = ReadSplitLayout(TIniDocument::Parse(c.text));
    EXPECT_EQ(layout.splits.size(), c.splits) << c.what;
    EXPECT_EQ(layout.width, c.width) << c.what;
    // Height can follow width here because LayoutText always writes Height=1500, and the texts
    // that lack it also lack Width.
    EXPECT_EQ(layout.height, c.width == 0 ? 0 : 1500) << c.what;
  }
}

TEST(SplitLayout, MissingOrDamagedKeysReadAsZeroAndStrayTurnsAsNone) {
  // CenterPtX=250 is 2.5 in hundredths. 1.5 is not an integer and 99999999999 exceeds the 32-bit
  // range, so both read as 0. Rotation 7 and -1 lie outside the turns and read as none. The empty
  // [Frame2] still counts as a split of zeros, and [frame3] shows that section and key names match
  // regardless of case.
  const TSplitLayout layout = ReadSplitLayout(TIniDocument::Parse(
      "[Header]\nFrameCount=4\n"
      "[Frame0]\nCenterPtX=250\nRotation=7\n"
      "[Frame1]\nCenterPtX=1.5\nWidth=99999999999\nRotation=-1\n"
      "[Frame2]\n"
      "[frame3]\ncenterptx=300\nROTATION=3\n"));
  ASSERT_EQ(layout.splits.size(), 4u);
  EXPECT_EQ(layout.splits[0].centerpt.X, 2.5L);
  EXPECT_EQ(layout.splits[0].centerpt.Y, 0);
  EXPECT_EQ(layout.splits[0].rotate, rotNone);
  EXPECT_EQ(layout.splits[1].centerpt.X, 0);
  EXPECT_EQ(layout.splits[1].width, 0);
  EXPECT_EQ(layout.splits[1].rotate, rotNone);
  EXPECT_EQ(layout.splits[2].width, 0);
  EXPECT_EQ(layout.splits[3].centerpt.X, 3);
  EXPECT_EQ(layout.splits[3].rotate, rot180);
  // Corners follow the stored geometry.
  EXPECT_EQ(layout.splits[0].rotpts[0], (TFPoint{2.5L, 0}));
}

TEST(SplitLayout, MissingFileLoadsNothing) {
  TempDir settings;
  EXPECT_FALSE(SplitLayoutExists(settings.Path()));
  EXPECT_FALSE(LoadSplitLayout(settings.Path()).has_value());
  // A settings folder that does not exist is treated like one without the file.
  EXPECT_FALSE(LoadSplitLayout(settings / "no-such-folder").has_value());
}

TEST(SplitLayout, ValuesTheFileCannotHoldLeaveTheOldFileAlone) {
  TempDir settings;
  ASSERT_TRUE(SaveSplitLayout(settings.Path(), {SplitAt(10, 10, 10, 10, 0)}, 100, 100));
  const std::string before = FileText(settings / "previous.bkf");
  // 3e7 is 3e9 in hundredths, past the largest 32-bit integer, so the whole save is refused even
  // though the first split fits, and the earlier file stays byte for byte.
  const TSplitList bad{SplitAt(10, 10, 10, 10, 0), SplitAt(3e7L, 10, 10, 10, 0)};
  EXPECT_FALSE(SaveSplitLayout(settings.Path(), bad, 100, 100));
  EXPECT_EQ(FileText(settings / "previous.bkf"), before);

  TIniDocument ini;
  // A NaN coordinate makes WriteSplitLayout fail before the document gains any section, header
  // included.
  EXPECT_FALSE(WriteSplitLayout(ini, {SplitAt(std::numeric_limits<long double>::quiet_NaN(), 0, 1, 1, 0)}, 1, 1));
  EXPECT_TRUE(ini.SectionNames().empty());
}

TEST(SplitLayout, SaveCreatesTheFolderAndReportsWhatItCannotWrite) {
  TempDir root;
  // The nested folders a/b do not exist yet; saving creates them.
  EXPECT_TRUE(SaveSplitLayout(root / "a/b", {SplitAt(1, 2, 3, 4, 0)}, 5, 6));
  EXPECT_TRUE(SplitLayoutExists(root / "a/b"));
  test::WriteBytes(root / "plain-file", {0});
  // A plain file cannot serve as the folder, so this save reports failure.
  EXPECT_FALSE(SaveSplitLayout(root / "plain-file", {SplitAt(1, 2, 3, 4, 0)}, 5, 6));
}

} // namespace
} // namespace fq
