/*
 * Tests the naming of split output files. SourceBaseName and SourceDirectory cut up the scan's
 * path, while FormatSuffix and CompleteFileNameExtension supply endings. IsValidFileName and
 * CheckSplitName judge a name; CheckSplitName also looks in the output folder and stores its
 * verdict in the split's nameinfo. InitSplit, RenameSplit and RenameSplitToFreeName give one split
 * a name of the form base_n plus suffix, with n searched upward from the list's size past names
 * other splits bear. NameSplitsByPosition numbers the whole list from 1 in its present order, and
 * TNamingContext carries source name, format, output folder and resolution to all of them.
 */
#include "output/SplitNaming.h"

#include "detection/OrderSplits.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fq {
namespace {

using test::TempDir;

TFrame Named(std::string name) {
  TFrame split;
  split.filename = std::move(name);
  return split;
}

// Each test names JPEG files into a temporary output folder; imageDPI 300 is what InitSplit copies
// into ScanDPI.
TNamingContext ContextFor(const TempDir& out, std::string sourceName) {
  TNamingContext context;
  context.sourceName = std::move(sourceName);
  context.outputFormat = sffJPEG;
  context.outputFolder = out.Path();
  context.imageDPI = 300;
  return context;
}

TEST(SourceBaseName, FileNameCutAtItsFirstDot) {
  struct Case {
    const char* sourceName;
    const char* base;
    const char* directory;
  };
  // The base is the file name up to its first dot, so holiday.2019.jpg gives holiday and a name
  // starting with a dot gives an empty base. A source with no folder, as a scan has, gives an
  // empty directory.
  const std::vector<Case> cases{
      {"/home/ann/scans/holiday.2019.jpg", "holiday", "/home/ann/scans"},
      {"/home/ann/my.scans/scan7.jpg", "scan7", "/home/ann/my.scans"}, // a dot in a folder does not count
      {"FQ00017.jpg", "FQ00017", ""},                                  // a scan: no folder
      {"/scans/no-extension", "no-extension", "/scans"},
      {"/scans/.hidden.jpg", "", "/scans"},
      {"/scans/", "", "/scans"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourceBaseName(c.sourceName), c.base) << c.sourceName;
    EXPECT_EQ(SourceDirectory(c.sourceName), c.directory) << c.sourceName;
  }
}

TEST(FormatSuffix, OneSuffixPerFormatAndJpegForStrayNumbers) {
  struct Case {
    int format;
    const char* suffix;
  };
  // Numbers outside the four known formats, here 4 and -1, fall back to .jpg.
  const std::vector<Case> cases{{sffJPEG, ".jpg"}, {sffTIFF, ".tif"}, {sffPNG, ".png"},
                                {sffGIF, ".gif"},  {4, ".jpg"},       {-1, ".jpg"}};
  for (const Case& c : cases)
    EXPECT_EQ(FormatSuffix(static_cast<TSaveFileFormat>(c.format)), c.suffix) << c.format;
}

TEST(CompleteFileNameExtension, KeepsTheFormatsOwnEndingAndAppendsItOtherwise) {
  struct TCase {
    const char* typed;
    TSaveFileFormat format;
    const char* completed;
  };
  // An ending is kept when the name's last four characters match one of the format's endings,
  // ignoring case. So .tiff and .jpeg count, but the three-character jpg gets .jpg appended, and a
  // name ending for another format gets the new ending after it.
  const std::vector<TCase> cases = {
      {"holiday", sffPNG, "holiday.png"},
      {"holiday.PNG", sffPNG, "holiday.PNG"},
      {"scan.tiff", sffTIFF, "scan.tiff"},
      {"scan.TIF", sffTIFF, "scan.TIF"},
      {"tiff", sffTIFF, "tiff"}, // the last four characters are all that is looked at
      {"scan.tif", sffPNG, "scan.tif.png"},
      {"photo.jpeg", sffJPEG, "photo.jpeg"},
      {"photo.Jpg", sffJPEG, "photo.Jpg"},
      {"name.png", sffJPEG, "name.png.jpg"},
      {"jpg", sffJPEG, "jpg.jpg"},
      {"anim.gif", sffGIF, "anim.gif"},
      {"anim", sffGIF, "anim.gif"},
      {"", sffJPEG, ""}, // an erased name is not made a hidden file
      {"other", static_cast<TSaveFileFormat>(7), "other.jpg"}, // an unknown format is JPEG
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CompleteFileNameExtension(c.typed, c.format), c.completed) << c.typed << " as format " << c.format;
}

TEST(IsValidFileName, RejectsEmptyHiddenForbiddenCharactersAndFolderNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  // Spaces, non-ASCII letters, punctuation such as ;,=+ and a double dot inside the name pass.
  // Empty names, names made only of dots, names starting with a dot, and names holding a tab or a
  // NUL fail.
  std::vector<Case> cases{{"holiday_1.jpg", true}, {"with space.jpg", true}, {"Äpfel–ö.jpg", true},
                          {"a;b,c=d+e.jpg", true}, {"", false},             {".", false},
                          {"..", false},           {"...", false},            {"tab\there.jpg", false},
                          {std::string("nul\0hidden.jpg", 15), false},
                          {".jpg", false},         {".holiday.jpg", false},  {"x.jpg", true},
                          {"a..jpg", true}};
  for (const char c : std::string("\"*/:<>?\\|"))
    cases.push_back({std::string("a") + c + "b.jpg", false});
  for (const Case& c : cases)
    EXPECT_EQ(IsValidFileName(c.name), c.valid) << "\"" << c.name << "\"";
}

TEST(CheckSplitName, ResultIsStoredAndReturned) {
  TempDir out;
  test::WriteBytes(out / "taken.jpg", {1, 2, 3});
  // A folder bearing the name counts as taken just like a file.
  std::filesystem::create_directory(out / "folder.jpg");
  const TNamingContext context = ContextFor(out, "/scans/x.jpg");
  struct Case {
    std::string name;
    TFileNameResult expected;
  };
  const std::vector<Case> cases{{"free.jpg", fnAvailable}, {"taken.jpg", fnTaken},  {"folder.jpg", fnTaken},
                                {"what?.jpg", fnInvalid},  {"", fnInvalid},         {"..", fnInvalid},
                                {std::string("taken.jpg\0x", 11), fnInvalid}};
  for (const Case& c : cases) {
    // Only index 1 is checked, and split 0 keeps fnUnknown, showing that the verdict lands in the
    // checked split alone.
    TSplitList splits{Named("other.jpg"), Named(c.name)};
    EXPECT_EQ(CheckSplitName(splits, 1, context), c.expected) << c.name;
    EXPECT_EQ(splits[1].nameinfo, c.expected) << c.name;
    EXPECT_EQ(splits[0].nameinfo, fnUnknown);
  }
}

TEST(CheckSplitName, IndexOutsideTheListIsInvalidAndStoresNothing) {
  TempDir out;
  const TNamingContext context = ContextFor(out, "/scans/x.jpg");
  TSplitList splits{Named("a.jpg")};
  // Index -1 and the list size both lie outside the list, report fnInvalid and touch no split.
  EXPECT_EQ(CheckSplitName(splits, -1, context), fnInvalid);
  EXPECT_EQ(CheckSplitName(splits, 1, context), fnInvalid);
  EXPECT_EQ(splits[0].nameinfo, fnUnknown);
}

TEST(InitSplit, NewSplitGetsDefaultsAndTheFirstFreeNumberFromTheListSize) {
  TempDir out;
  const TNamingContext context = ContextFor(out, "/scans/holiday.2019.jpg");
  // A third split while the other two already bear 3 and 4 is numbered 5.
  TSplitList splits{Named("holiday_4.jpg"), Named("holiday_3.jpg"), TFrame{}};
  TFrame& fresh = splits[2];
  // These fields are set away from their defaults so the checks below show that InitSplit resets
  // each of them.
  fresh.order = 7;
  fresh.rotate = rot180;
  fresh.fliphorz = true;
  fresh.flipvert = true;
  fresh.changed = true;
  fresh.method = 9;
  InitSplit(splits, 2, context);
  EXPECT_EQ(fresh.filename, "holiday_5.jpg");
  EXPECT_EQ(fresh.directory, "/scans");
  EXPECT_EQ(fresh.order, 0);
  EXPECT_EQ(fresh.rotate, rotNone);
  EXPECT_FALSE(fresh.fliphorz);
  EXPECT_FALSE(fresh.flipvert);
  EXPECT_FALSE(fresh.changed);
  EXPECT_EQ(fresh.nameinfo, fnAvailable);
  // ScanDPI comes from the context's imageDPI.
  EXPECT_EQ(fresh.ScanDPI, 300);
  // Only a split drawn by hand is named this way; detection's splits are named by position.
  EXPECT_EQ(fresh.method, kMethodManual);
  EXPECT_EQ(splits[0].filename, "holiday_4.jpg");
  EXPECT_EQ(splits[1].filename, "holiday_3.jpg");
}

TEST(InitSplit, NamesCompareIgnoringCaseBeyondAscii) {
  TempDir out;
  struct Case {
    std::string source;
    std::string other; // the name another split bears
    std::string expected;
  };
  // Names compare case-insensitively for non-ASCII letters too: ÄPFEL_2.JPG blocks äpfel_2, so the
  // search moves from the list size 2 on to 3. aPFEL differs from äpfel in a letter, so 2 stays
  // free.
  const std::vector<Case> cases{
      {"/scans/scan.jpg", "SCAN_2.JPG", "scan_3.jpg"},
      {"/scans/äpfel.jpg", "ÄPFEL_2.JPG", "äpfel_3.jpg"},
      {"/scans/жук.jpg", "ЖУК_2.jpg", "жук_3.jpg"},
      {"/scans/äpfel.jpg", "aPFEL_2.jpg", "äpfel_2.jpg"}, // a different letter is a different name
  };
  for (const Case& c : cases) {
    TSplitList splits{Named(c.other), TFrame{}};
    InitSplit(splits, 1, ContextFor(out, c.source));
    EXPECT_EQ(splits[1].filename, c.expected) << c.source;
  }
}

TEST(InitSplit, SuffixFollowsTheOutputFormatAndAnExistingFileShowsAsTaken) {
  TempDir out;
  test::WriteBytes(out / "scan_1.png", {0});
  TNamingContext context = ContextFor(out, "/scans/scan.jpg");
  context.outputFormat = sffPNG;
  TSplitList splits(1);
  // The search skips names in the list but not files on disk: with scan_1.png already in the
  // folder, the split still gets scan_1.png and is marked fnTaken.
  InitSplit(splits, 0, context);
  EXPECT_EQ(splits[0].filename, "scan_1.png");
  EXPECT_EQ(splits[0].nameinfo, fnTaken);
}

TEST(InitSplit, IndexOutsideTheListChangesNothing) {
  TempDir out;
  TSplitList splits{Named("keep.jpg")};
  splits[0].order = 3;
  // Index 1 (the list size) and -1 both lie outside the one-split list.
  InitSplit(splits, 1, ContextFor(out, "/scans/x.jpg"));
  InitSplit(splits, -1, ContextFor(out, "/scans/x.jpg"));
  EXPECT_EQ(splits[0].filename, "keep.jpg");
  EXPECT_EQ(splits[0].order, 3);
}

TEST(RenameSplit, EachSearchStartsAtTheListSize) {
  TempDir out;
  const TNamingContext context = ContextFor(out, "/new/scan9.jpg");
  TSplitList splits{Named("old_1.jpg"), Named("old_2.jpg"), Named("old_3.jpg")};
  for (TFrame& split : splits) {
    split.rotate = rotLeft;
    split.fliphorz = true;
    split.order = 2;
    split.changed = true;
    split.ScanDPI = 150;
    split.method = 9;
  }
  // Each rename starts afresh at the list size 3 and skips names already given, so the three
  // splits take 3, 4 and 5 in turn. The old_ names share no base with scan9 and block nothing.
  const std::vector<std::string> expected{"scan9_3.jpg", "scan9_4.jpg", "scan9_5.jpg"};
  for (std::size_t i = 0; i < splits.size(); ++i) {
    RenameSplit(splits, static_cast<std::ptrdiff_t>(i), context);
    EXPECT_EQ(splits[i].filename, expected[i]);
    EXPECT_EQ(splits[i].directory, "/new");
    EXPECT_EQ(splits[i].nameinfo, fnAvailable);
    // Only the name and its state change.
    EXPECT_EQ(splits[i].rotate, rotLeft);
    EXPECT_TRUE(splits[i].fliphorz);
    EXPECT_EQ(splits[i].order, 2);
    EXPECT_TRUE(splits[i].changed);
    EXPECT_EQ(splits[i].ScanDPI, 150);
    EXPECT_EQ(splits[i].method, 9);
  }
}

// The next free name for a photo whose name another writer took: the rule of
// RenameSplit, from the list's size or the number given, past names of the list and
// past files and folders in the output folder.
TEST(RenameSplitToFreeName, SkipsNamesOfTheListAndOfTheFolder) {
  struct Case {
    const char* what;
    std::vector<std::string> onDisk; // in the output folder beforehand
    std::uint64_t from;
    std::uint64_t number;
    const char* name;
  };
  // Split 0 of a three-split list is renamed. The search starts at the larger of from and the list
  // size, so from 1 starts at 3. It skips numbers borne by other splits, such as s_3.jpg, or by
  // entries on disk, and returns the number it takes.
  const std::vector<Case> cases{
      {"nothing on disk: the list's size is borne by split 3, so 4", {}, 0, 4, "s_4.jpg"},
      {"4 and 5 on disk", {"s_4.jpg", "s_5.jpg"}, 0, 6, "s_6.jpg"},
      {"a folder of the name counts as taken", {"s_4.jpg/"}, 0, 5, "s_5.jpg"},
      {"the search goes on past a number tried", {"s_4.jpg"}, 5, 5, "s_5.jpg"},
      {"from below the list's size starts at it", {}, 1, 4, "s_4.jpg"},
      {"from above: names below are not reused", {"s_9.jpg"}, 9, 10, "s_10.jpg"},
  };
  for (const Case& c : cases) {
    TempDir out;
    for (const std::string& name : c.onDisk) {
      // A trailing slash marks an entry to be created as a folder.
      if (name.back() == '/')
        std::filesystem::create_directory(out / name.substr(0, name.size() - 1));
      else
        test::WriteBytes(out / name, {1});
    }
    const TNamingContext context = ContextFor(out, "/scans/b/s.jpg");
    TSplitList splits{Named("s_1.jpg"), Named("s_2.jpg"), Named("s_3.jpg")};
    splits[0].nameinfo = fnTaken;
    splits[0].changed = true;
    EXPECT_EQ(RenameSplitToFreeName(splits, 0, context, c.from), c.number) << c.what;
    EXPECT_EQ(splits[0].filename, c.name) << c.what;
    EXPECT_EQ(splits[0].directory, "/scans/b") << c.what;
    EXPECT_EQ(splits[0].nameinfo, fnAvailable) << c.what;
    EXPECT_TRUE(splits[0].changed) << c.what;
    EXPECT_EQ(splits[2].filename, "s_3.jpg") << c.what;
  }
  TempDir out;
  TSplitList splits{Named("s_1.jpg")};
  // An index outside the list renames nothing and returns from unchanged.
  EXPECT_EQ(RenameSplitToFreeName(splits, 1, ContextFor(out, "/scans/s.jpg"), 7), 7u);
  EXPECT_EQ(splits[0].filename, "s_1.jpg");
}

// Builds a 300-by-300 split centred at (cx, cy) with a stale name and folder, both of which naming
// must replace.
TFrame PlacedAt(const std::string& tag, long double cx, long double cy) {
  TFrame split = test::SplitAt(cx, cy, 300, 300, 0, {.name = "old name"});
  split.pts[0].X = tag.front(); // a label that travels with the record
  split.directory = "/old";
  return split;
}

// Reads the label of each record in list order, so one string shows where the records ended up.
std::string Tags(const TSplitList& splits) {
  std::string tags;
  for (const TFrame& split : splits)
    tags += static_cast<char>(split.pts[0].X);
  return tags;
}

// Detected splits, once in reading order, are named by position: rows top first, each
// left to right, numbered from 1 whatever the names other splits bear.
TEST(NameSplitsByPosition, ReadingOrderGivesTheNumbers) {
  TempDir out;
  TNamingContext context = ContextFor(out, "/scans/album.page.jpg");
  context.outputFormat = sffPNG;
  // Row one: A, B, C from the left; row two: D, E. Listed out of order.
  TSplitList splits{PlacedAt("E", 750, 800), PlacedAt("B", 650, 260), PlacedAt("D", 300, 790),
                    PlacedAt("C", 1100, 250), PlacedAt("A", 250, 240)};
  // Split E already bears album_1.png, yet the numbering ignores it; the base is album because the
  // source is cut at its first dot.
  splits[0].filename = "album_1.png";
  OrderSplits(splits);
  NameSplitsByPosition(splits, context);
  // With A, B and C near y 250 and D and E near y 800, the expected reading order is ABCDE.
  EXPECT_EQ(Tags(splits), "ABCDE");
  for (std::size_t j = 0; j < splits.size(); ++j) {
    EXPECT_EQ(splits[j].filename, "album_" + std::to_string(j + 1) + ".png");
    EXPECT_EQ(splits[j].directory, "/scans");
    EXPECT_EQ(splits[j].nameinfo, fnAvailable);
  }
}

// The state of each name comes from the output folder; nothing but the name, its folder
// and its state changes.
TEST(NameSplitsByPosition, NamesAreCheckedAndNothingElseChanges) {
  TempDir out;
  test::WriteBytes(out / "scan_2.jpg", {1, 2, 3});
  struct Case {
    const char* source;
    std::vector<std::string> names;
    std::vector<TFileNameResult> states;
  };
  // scan_2.jpg exists in the folder, so only the second name is taken. A ? in the base makes every
  // name invalid, and FQ00017.jpg has no folder, so the directory is empty.
  const std::vector<Case> cases{
      {"/scans/scan.jpg", {"scan_1.jpg", "scan_2.jpg", "scan_3.jpg"}, {fnAvailable, fnTaken, fnAvailable}},
      {"/scans/what?.jpg", {"what?_1.jpg", "what?_2.jpg", "what?_3.jpg"}, {fnInvalid, fnInvalid, fnInvalid}},
      {"FQ00017.jpg", {"FQ00017_1.jpg", "FQ00017_2.jpg", "FQ00017_3.jpg"}, {fnAvailable, fnAvailable, fnAvailable}},
  };
  for (const Case& c : cases) {
    // Unranked splits keep their places: naming looks at positions only.
    TSplitList splits{PlacedAt("C", 900, 100), PlacedAt("A", 100, 100), PlacedAt("B", 500, 100)};
    for (TFrame& split : splits) {
      split.order = 5;
      split.rotate = rotLeft;
      split.fliphorz = true;
      split.changed = true;
      split.ScanDPI = 150;
      split.method = 9;
    }
    NameSplitsByPosition(splits, ContextFor(out, c.source));
    // No OrderSplits call is made, so the list stays CAB and the numbers follow that list order
    // rather than the centres.
    EXPECT_EQ(Tags(splits), "CAB") << c.source;
    for (std::size_t j = 0; j < splits.size(); ++j) {
      EXPECT_EQ(splits[j].filename, c.names[j]) << c.source;
      EXPECT_EQ(splits[j].nameinfo, c.states[j]) << c.source << " " << j;
      EXPECT_EQ(splits[j].directory, SourceDirectory(c.source)) << c.source;
      EXPECT_EQ(splits[j].order, 5);
      EXPECT_EQ(splits[j].rotate, rotLeft);
      EXPECT_TRUE(splits[j].fliphorz);
      EXPECT_TRUE(splits[j].changed);
      EXPECT_EQ(splits[j].ScanDPI, 150);
      EXPECT_EQ(splits[j].method, 9);
    }
  }
}

// A split that ordering could not rank stays first and so gets the first number.
TEST(NameSplitsByPosition, AnUnrankedSplitFirstGetsNumberOne) {
  TempDir out;
  TNamingContext context = ContextFor(out, "/scans/album.page.jpg");
  context.outputFormat = sffPNG;
  // F lies at x = 2e7; the assertions show OrderSplits leaves it at order 0 and first in the list,
  // so it takes number 1 while A and B follow.
  TSplitList splits{PlacedAt("A", 200, 200), PlacedAt("F", 2.0e7L, 200), PlacedAt("B", 600, 200)};
  OrderSplits(splits);
  NameSplitsByPosition(splits, context);
  EXPECT_EQ(Tags(splits), "FAB");
  EXPECT_EQ(splits[0].order, 0);
  EXPECT_EQ(splits[0].filename, "album_1.png");
  EXPECT_EQ(splits[2].filename, "album_3.png");
}

TEST(NameSplitsByPosition, EmptyListStaysEmpty) {
  TempDir out;
  TSplitList splits;
  NameSplitsByPosition(splits, ContextFor(out, "/scans/x.jpg"));
  EXPECT_TRUE(splits.empty());
}

} // namespace
} // namespace fq
