#include "output/SplitNaming.h"

#include "support/TestFiles.h"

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

TNamingContext ContextFor(const TempDir& out, std::string sourceName) {
  TNamingContext context;
  context.sourceName = std::move(sourceName);
  context.outputFormat = sffJPEG;
  context.outputFolder = out.Path();
  context.imageDPI = 300;
  context.maskCode = 4;
  return context;
}

TEST(SourceBaseName, FileNameCutAtItsFirstDot) {
  struct Case {
    const char* sourceName;
    const char* base;
    const char* directory;
  };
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
  const std::vector<Case> cases{{sffJPEG, ".jpg"}, {sffTIFF, ".tif"}, {sffPNG, ".png"},
                                {sffGIF, ".gif"},  {4, ".jpg"},       {-1, ".jpg"}};
  for (const Case& c : cases)
    EXPECT_EQ(FormatSuffix(static_cast<TSaveFileFormat>(c.format)), c.suffix) << c.format;
}

TEST(IsValidFileName, RejectsEmptyForbiddenCharactersAndFolderNames) {
  struct Case {
    std::string name;
    bool valid;
  };
  std::vector<Case> cases{{"holiday_1.jpg", true}, {"with space.jpg", true}, {"Äpfel–ö.jpg", true},
                          {"a;b,c=d+e.jpg", true}, {"", false},             {".", false},
                          {"..", false},           {"...", true},            {"tab\there.jpg", false},
                          {std::string("nul\0hidden.jpg", 15), false}};
  for (const char c : std::string("\"*/:<>?\\|"))
    cases.push_back({std::string("a") + c + "b.jpg", false});
  for (const Case& c : cases)
    EXPECT_EQ(IsValidFileName(c.name), c.valid) << "\"" << c.name << "\"";
}

TEST(CheckSplitName, ResultIsStoredAndReturned) {
  TempDir out;
  test::WriteBytes(out / "taken.jpg", {1, 2, 3});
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
  fresh.order = 7;
  fresh.rotate = rot180;
  fresh.fliphorz = true;
  fresh.flipvert = true;
  fresh.changed = true;
  InitSplit(splits, 2, context);
  EXPECT_EQ(fresh.filename, "holiday_5.jpg");
  EXPECT_EQ(fresh.directory, "/scans");
  EXPECT_EQ(fresh.order, 0);
  EXPECT_EQ(fresh.rotate, rotNone);
  EXPECT_FALSE(fresh.fliphorz);
  EXPECT_FALSE(fresh.flipvert);
  EXPECT_FALSE(fresh.changed);
  EXPECT_EQ(fresh.nameinfo, fnAvailable);
  EXPECT_EQ(fresh.ScanDPI, 300);
  EXPECT_EQ(fresh.method, 4);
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
  InitSplit(splits, 0, context);
  EXPECT_EQ(splits[0].filename, "scan_1.png");
  EXPECT_EQ(splits[0].nameinfo, fnTaken);
}

TEST(InitSplit, IndexOutsideTheListChangesNothing) {
  TempDir out;
  TSplitList splits{Named("keep.jpg")};
  splits[0].order = 3;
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

} // namespace
} // namespace fq
