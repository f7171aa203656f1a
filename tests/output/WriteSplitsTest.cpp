// Writing splits once the caller has decided: the name states and the counter afterwards,
// failures that leave files as they were and are reported with their reasons, the file
// format and its resolution record, and the work pool changing nothing but the time.
#include "output/WriteSplits.h"
#include "detection/SplitGeometry.h"
#include "output/BaseFileName.h"
#include "output/SavePlan.h"
#include "imaging/FileIdentity.h"
#include "imaging/ImageFile.h"
#include "support/SaveFixtures.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;
using test::FileText;
using test::FilesIn;
using test::SettingsFor;
using test::ThreeSplits;
using test::TwoBlockScan;
using test::UnsavedSplitAt;

// What a successful write leaves: every file holds its split's picture, every split is
// saved, the counter moved on once, and a second write writes again without another
// step of the counter.
TEST(WriteSplits, SavedSplitsAndTheCounter) {
  test::TempDir folder;
  test::TempDir settingsFolder;
  const TRaster scan = TwoBlockScan();
  TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, "red.png"), UnsavedSplitAt(140, 85, 30, 40, "blue.png"),
                    UnsavedSplitAt(50, 35, 10, 10, "elsewhere.png", fnSavedSeparately)};
  splits[1].rotate = rotRight;
  TBaseNameState baseName;
  baseName.settings.nextValue = 17;
  baseName.settingsFolder = settingsFolder.Path();
  std::vector<std::string> progress;
  const auto report = [&](int position, int maximum, const std::string& text) {
    progress.push_back(std::to_string(position) + "/" + std::to_string(maximum) + " " + text);
  };

  TWriteResult result = WriteSplits(scan, splits, SettingsFor(folder.Path()), &baseName, report);
  EXPECT_TRUE(result.allWritten);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(result.failed.empty());
  EXPECT_FALSE(result.baseNameError.has_value());
  EXPECT_EQ(progress, (std::vector<std::string>{"0/3 Saving red.png", "1/3 Saving blue.png"}));
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"blue.png", "red.png"}));
  EXPECT_EQ(splits[0].nameinfo, fnSaved);
  EXPECT_EQ(splits[1].nameinfo, fnSaved);
  EXPECT_EQ(splits[2].nameinfo, fnSavedSeparately);
  EXPECT_FALSE(splits[0].changed);
  EXPECT_EQ(baseName.settings.nextValue, 18);
  EXPECT_TRUE(baseName.counterAdvanced);
  EXPECT_EQ(LoadBaseNameSettings(settingsFolder.Path()).nextValue, 18);

  // The pictures, read back by ImageMagick: the right size (the blue one turned a
  // quarter) and only the colour of the block each split lies in.
  const TRaster red = test::MagickRead(folder / "red.png");
  const TRaster blue = test::MagickRead(folder / "blue.png");
  ASSERT_EQ(red.Width(), 40);
  ASSERT_EQ(red.Height(), 30);
  ASSERT_EQ(blue.Width(), 40);
  ASSERT_EQ(blue.Height(), 30);
  EXPECT_EQ(test::MaxChannelDifference(red, test::SolidRaster(40, 30, 0, 0, 255)), 0);
  EXPECT_EQ(test::MaxChannelDifference(blue, test::SolidRaster(40, 30, 255, 0, 0)), 0);

  fs::remove(folder / "red.png");
  // Written again over the first write's file, as the plan sees it.
  TSaveAllOptions again;
  again.replacing = PlanSaveAll(splits, folder.Path()).seenFiles;
  result = WriteSplits(scan, splits, SettingsFor(folder.Path()), &baseName, report, again);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(fs::exists(folder / "red.png"));
  EXPECT_EQ(baseName.settings.nextValue, 18);
}

// Nothing to write consumes no number; every split saved on its own before counts as
// all written, and moves the counter on.
// A cancel before any photo is put in place, at the first photo or after others were
// written beside their targets, with and without encoders ahead: the folder holds what
// it held (no temporary file either), and the splits and the counter are untouched.
TEST(WriteSplits, CancelLeavesFolderSplitsAndCounterAsTheyWere) {
  for (const int workers : {0, 2})
    for (const int cancelAt : {0, 1, 2}) {
      SCOPED_TRACE("workers " + std::to_string(workers) + ", cancel at " + std::to_string(cancelAt));
      test::TempDir folder;
      test::TempDir settingsFolder;
      test::WriteBytes(folder / "blue.png", {7, 7, 7});
      TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, "red.png"), UnsavedSplitAt(140, 85, 30, 40, "blue.png"),
                        UnsavedSplitAt(60, 40, 20, 20, "green.png")};
      splits[1].nameinfo = fnTaken;
      const TSplitList before = splits;
      TBaseNameState baseName;
      baseName.settings.nextValue = 17;
      baseName.settingsFolder = settingsFolder.Path();
      TCancelFlag cancel;
      TSaveAllOptions options;
      options.workers = workers;
      options.cancel = &cancel;
      const auto report = [&](int position, int, const std::string&) {
        if (position == cancelAt)
          cancel.Cancel();
      };

      EXPECT_THROW(WriteSplits(TwoBlockScan(), splits, SettingsFor(folder.Path()), &baseName, report, options),
                   ECancelled);

      EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"blue.png"}));
      EXPECT_EQ(test::ReadBytes(folder / "blue.png"), (std::vector<std::uint8_t>{7, 7, 7}));
      for (std::size_t i = 0; i < splits.size(); ++i) {
        EXPECT_EQ(splits[i].nameinfo, before[i].nameinfo) << i;
        EXPECT_EQ(splits[i].changed, before[i].changed) << i;
      }
      EXPECT_EQ(baseName.settings.nextValue, 17);
      EXPECT_FALSE(baseName.counterAdvanced);
      EXPECT_TRUE(fs::is_empty(settingsFolder.Path()));

      // The same list written without a cancel replaces the older file, which the plan saw.
      cancel.Reset();
      options.cancel = nullptr;
      options.replacing = PlanSaveAll(splits, folder.Path()).seenFiles;
      const TWriteResult result = WriteSplits(TwoBlockScan(), splits, SettingsFor(folder.Path()), &baseName, {}, options);
      EXPECT_TRUE(result.allWritten);
      EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"blue.png", "green.png", "red.png"}));
      EXPECT_NE(test::ReadBytes(folder / "blue.png"), (std::vector<std::uint8_t>{7, 7, 7}));
    }
}

TEST(WriteSplits, EmptyListConsumesNoNumberSavedOnTheirOwnDoes) {
  struct Case {
    const char* what;
    TSplitList splits;
    bool allWritten;
    std::int32_t nextValue;
  };
  std::vector<Case> cases;
  cases.push_back({"no splits", {}, false, 1});
  cases.push_back({"all saved on their own", {UnsavedSplitAt(50, 35, 10, 10, "s.png", fnSavedSeparately)}, true, 2});
  for (Case& c : cases) {
    test::TempDir folder;
    test::TempDir settingsFolder;
    TBaseNameState baseName;
    baseName.settingsFolder = settingsFolder.Path();
    const TWriteResult result = WriteSplits(TwoBlockScan(), c.splits, SettingsFor(folder.Path()), &baseName);
    EXPECT_TRUE(result.written.empty()) << c.what;
    EXPECT_TRUE(result.failed.empty()) << c.what;
    EXPECT_EQ(result.allWritten, c.allWritten) << c.what;
    EXPECT_EQ(baseName.settings.nextValue, c.nextValue) << c.what;
    EXPECT_EQ(baseName.counterAdvanced, c.allWritten) << c.what;
    EXPECT_TRUE(FilesIn(folder.Path()).empty()) << c.what;
  }
}

// A folder that takes no file: a read-only one (where the system enforces it), one that
// does not exist, and a plain file. Every split fails on its own with its reason, in
// index order; nothing counts as saved, and the names keep their state: they are fine,
// the folder is not.
TEST(WriteSplits, FolderWhereWritingFails) {
  test::TempDir base;
  const fs::path readOnly = base / "readonly";
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  // The superuser writes into a read-only folder anyway; /proc takes no file from anyone.
  const bool enforced = !std::ofstream(readOnly / "probe").is_open();
  const fs::path plainFile = base / "plain";
  test::WriteBytes(plainFile, {1});
  const std::vector<fs::path> folders{enforced ? readOnly : fs::path("/proc"), base / "missing", plainFile};

  for (const fs::path& folder : folders) {
    TSplitList splits = ThreeSplits("f_1.jpg", "f_2.jpg", "f_3.jpg");
    test::TempDir settingsFolder;
    TBaseNameState baseName;
    baseName.settingsFolder = settingsFolder.Path();
    const TWriteResult result = WriteSplits(TwoBlockScan(), splits, SettingsFor(folder, sffJPEG), &baseName);
    EXPECT_FALSE(result.allWritten) << folder;
    EXPECT_TRUE(result.written.empty()) << folder;
    ASSERT_EQ(result.failed.size(), 3u) << folder;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(result.failed[i].index, i);
      EXPECT_FALSE(result.failed[i].reason.empty());
      EXPECT_EQ(splits[i].nameinfo, fnAvailable);
      EXPECT_TRUE(splits[i].changed);
    }
    EXPECT_EQ(baseName.settings.nextValue, 1) << folder;
    EXPECT_FALSE(baseName.counterAdvanced) << folder;
  }
  fs::permissions(readOnly, fs::perms::owner_all);
}

// The base-name settings file cannot be written (its folder is a plain file): the
// photos are saved all the same, the counter moves on in memory and the result says why
// the file was not stored.
TEST(WriteSplits, UnwritableBaseNameSettingsDoNotStopTheSave) {
  test::TempDir folder;
  test::TempDir base;
  test::WriteBytes(base / "settings", {1});
  TBaseNameState baseName;
  baseName.settings.nextValue = 5;
  baseName.settingsFolder = base / "settings";
  TSplitList splits = ThreeSplits("u_1.png", "u_2.png", "u_3.png");
  const TWriteResult result = WriteSplits(TwoBlockScan(), splits, SettingsFor(folder.Path()), &baseName);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_TRUE(result.allWritten);
  ASSERT_TRUE(result.baseNameError.has_value());
  EXPECT_FALSE(result.baseNameError->empty());
  EXPECT_EQ(baseName.settings.nextValue, 6);
  EXPECT_TRUE(baseName.counterAdvanced);
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"u_1.png", "u_2.png", "u_3.png"}));
}

// The disc fills half-way through replacing a file (a file-size limit stands in for
// the full disc): the old file is still there, whole, and no temporary file is left.
TEST(WriteSplit, TargetSurvivesAFailedReplace) {
  test::TempDir folder;
  TSplitList splits{UnsavedSplitAt(100, 60, 180, 100, "keep.jpg")};
  const TRaster scan = test::TestPattern(200, 120);
  TSaveSettings settings = SettingsFor(folder.Path(), sffJPEG);
  settings.jpegQuality = 100;
  // The limit lets the new file be written half; the old one lies well below it.
  const std::size_t newSize = EncodeSplit(scan, splits[0], settings).size();
  ASSERT_GT(newSize, 1000u);
  const std::string old(newSize / 4, 'o');
  std::ofstream(folder / "keep.jpg", std::ios::binary) << old;

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = newSize / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::optional<TFileIdentity> seen = IdentifyFile(folder / "keep.jpg");
  const TWriteResult failed = WriteSplit(scan, splits, 0, {}, settings, nullptr, seen);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(failed.allWritten);
  EXPECT_TRUE(failed.written.empty());
  ASSERT_EQ(failed.failed.size(), 1u);
  EXPECT_EQ(failed.failed[0].index, 0u);
  EXPECT_FALSE(failed.failed[0].reason.empty());
  EXPECT_EQ(splits[0].nameinfo, fnAvailable);
  EXPECT_EQ(FileText(folder / "keep.jpg"), old);
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"keep.jpg"});

  // Without the limit the same split replaces it.
  const TWriteResult written = WriteSplit(scan, splits, 0, {}, settings, nullptr, seen);
  EXPECT_TRUE(written.allWritten);
  EXPECT_EQ(written.written, std::vector<std::size_t>{0});
  EXPECT_EQ(splits[0].nameinfo, fnSaved);
  EXPECT_NE(FileText(folder / "keep.jpg"), old);
}

// One split to a path of its own: written there under that name, not into the output
// folder; an index outside the list writes nothing.
TEST(WriteSplit, ToAChosenPathOrNothing) {
  test::TempDir folder;
  test::TempDir chosen;
  TSplitList splits = ThreeSplits("c_1.png", "c_2.png", "c_3.png");
  const TWriteResult result =
      WriteSplit(TwoBlockScan(), splits, 1, chosen / "mine.png", SettingsFor(folder.Path()), nullptr);
  EXPECT_TRUE(result.allWritten);
  EXPECT_EQ(FilesIn(chosen.Path()), std::vector<std::string>{"mine.png"});
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
  EXPECT_EQ(splits[1].nameinfo, fnSaved);
  EXPECT_EQ(splits[1].filename, "c_2.png");
  EXPECT_EQ(splits[0].nameinfo, fnAvailable);

  const TWriteResult outside = WriteSplit(TwoBlockScan(), splits, 3, {}, SettingsFor(folder.Path()), nullptr);
  EXPECT_FALSE(outside.allWritten);
  EXPECT_TRUE(outside.written.empty());
  EXPECT_TRUE(outside.failed.empty());
  EXPECT_TRUE(FilesIn(folder.Path()).empty());
}

// A name that would leave the output folder, and a split with no area, fail on their
// own; the splits around them are written. Only the refused name is marked invalid.
TEST(WriteSplits, BadSplitsFailAloneAndTheOthersAreWritten) {
  test::TempDir base;
  fs::create_directory(base / "out");
  TSplitList splits = ThreeSplits("g_1.png", "../escaped.png", "g_3.png");
  splits.push_back(UnsavedSplitAt(50, 30, 0, 10, "g_4.png"));
  splits.push_back(UnsavedSplitAt(50, 30, 10, 10, "g_5.png"));
  const TWriteResult result = WriteSplits(TwoBlockScan(), splits, SettingsFor(base / "out"), nullptr);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 2, 4}));
  ASSERT_EQ(result.failed.size(), 2u);
  EXPECT_EQ(result.failed[0].index, 1u);
  EXPECT_EQ(result.failed[1].index, 3u);
  EXPECT_FALSE(fs::exists(base / "escaped.png"));
  EXPECT_EQ(FilesIn(base / "out"), (std::vector<std::string>{"g_1.png", "g_3.png", "g_5.png"}));
  EXPECT_EQ(splits[1].nameinfo, fnInvalid);
  EXPECT_EQ(splits[3].nameinfo, fnAvailable);
  EXPECT_FALSE(result.allWritten);
}

// Another writer puts a file under a split's name after the plan, while the files are
// written beside their targets: a file where the plan saw none, or another file renamed
// over the one the caller agreed to replace, or that one written again. It is never
// replaced: the split waits (TClashRule::Hold) until the caller decides on the file now
// there, or takes the next free name (TClashRule::NextFreeName). A file the plan saw
// and that is still there is replaced; one that went makes way.
TEST(WriteSplits, ANameTakenBetweenPlanAndRenameIsNeverReplaced) {
  enum class TMeanwhile { Nothing, Appears, RenamedOver, WrittenAgain, Removed };
  struct Case {
    const char* what;
    TClashRule clash;
    bool oldFile;       // s_1.png was there when the plan was made, and the caller agreed
    TMeanwhile meanwhile;
    const char* firstName; // where split 0's picture ends up; "" while it is held
  };
  const std::vector<Case> cases{
      {"held: a file appears", TClashRule::Hold, false, TMeanwhile::Appears, ""},
      {"held: another renamed over the one seen", TClashRule::Hold, true, TMeanwhile::RenamedOver, ""},
      {"held: the one seen written again", TClashRule::Hold, true, TMeanwhile::WrittenAgain, ""},
      {"held: nothing meanwhile replaces the one seen", TClashRule::Hold, true, TMeanwhile::Nothing, "s_1.png"},
      {"held: the one seen removed", TClashRule::Hold, true, TMeanwhile::Removed, "s_1.png"},
      {"free name: a file appears", TClashRule::NextFreeName, false, TMeanwhile::Appears, "s_4.png"},
      {"free name: another renamed over the one seen", TClashRule::NextFreeName, true, TMeanwhile::RenamedOver,
       "s_4.png"},
      {"free name: nothing meanwhile replaces the one seen", TClashRule::NextFreeName, true, TMeanwhile::Nothing,
       "s_1.png"},
  };
  const std::string theirs = "theirs, longer than the old one";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir folder;
    const fs::path first = folder / "s_1.png";
    if (c.oldFile)
      test::WriteText(first, "old");
    TSplitList splits = ThreeSplits("s_1.png", "s_2.png", "s_3.png");
    splits[0].nameinfo = c.oldFile ? fnTaken : fnAvailable;
    const TSaveSettings settings = SettingsFor(folder.Path());
    const std::vector<std::uint8_t> picture = EncodeSplit(TwoBlockScan(), splits[0], settings);
    TSaveAllOptions options;
    options.replacing = PlanSaveAll(splits, folder.Path()).seenFiles;
    ASSERT_EQ(options.replacing.size(), c.oldFile ? 1u : 0u);
    options.clash = c.clash;
    options.sourceName = "/scans/b/s.jpg";
    // Told before the last split is written beside its target: every file is staged
    // after it and none is in place yet.
    const auto meanwhile = [&](int position, int, const std::string&) {
      if (position != 2)
        return;
      if (c.meanwhile == TMeanwhile::Appears || c.meanwhile == TMeanwhile::RenamedOver) {
        test::WriteText(folder / "theirs.tmp", theirs);
        fs::rename(folder / "theirs.tmp", first);
      } else if (c.meanwhile == TMeanwhile::WrittenAgain) {
        std::ofstream(first, std::ios::binary | std::ios::trunc) << theirs;
      } else if (c.meanwhile == TMeanwhile::Removed) {
        fs::remove(first);
      }
    };

    TWriteResult result = WriteSplits(TwoBlockScan(), splits, settings, nullptr, meanwhile, options);

    EXPECT_TRUE(result.failed.empty());
    const bool held = std::string(c.firstName).empty();
    if (held) {
      ASSERT_EQ(result.held.size(), 1u);
      EXPECT_EQ(result.held[0].index, 0u);
      EXPECT_EQ(result.written, (std::vector<std::size_t>{1, 2}));
      EXPECT_FALSE(result.allWritten);
      EXPECT_EQ(splits[0].nameinfo, c.oldFile ? fnTaken : fnAvailable);
      EXPECT_TRUE(splits[0].changed);
      EXPECT_EQ(FileText(first), theirs);
      // The caller asked and the user agreed to replace the file found now.
      ReplaceHeld(splits, result, FilesInTheWay(result), nullptr);
      EXPECT_TRUE(result.held.empty());
    } else {
      EXPECT_TRUE(result.held.empty());
      EXPECT_EQ(splits[0].filename, c.firstName);
      if (c.meanwhile != TMeanwhile::Nothing && c.meanwhile != TMeanwhile::Removed) {
        EXPECT_EQ(FileText(first), theirs);
      }
    }
    EXPECT_TRUE(result.allWritten);
    EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(splits[0].nameinfo, fnSaved);
    EXPECT_FALSE(splits[0].changed);
    EXPECT_EQ(test::ReadBytes(folder / splits[0].filename), picture);
    std::vector<std::string> files{"s_1.png", "s_2.png", "s_3.png"};
    if (splits[0].filename != "s_1.png")
      files.push_back(splits[0].filename);
    EXPECT_EQ(FilesIn(folder.Path()), files);
  }
}

// Held files that the caller drops leave nothing behind; one whose name stays taken by
// a file other than the one agreed on stays held.
TEST(WriteSplits, HeldFilesWaitForTheCallersDecision) {
  test::TempDir folder;
  TSplitList splits = ThreeSplits("h_1.png", "h_2.png", "h_3.png");
  const auto appear = [&](int position, int, const std::string&) {
    if (position == 2) {
      test::WriteText(folder / "h_1.png", "theirs");
      test::WriteText(folder / "h_3.png", "theirs too");
    }
  };
  {
    TWriteResult result = WriteSplits(TwoBlockScan(), splits, SettingsFor(folder.Path()), nullptr, appear);
    ASSERT_EQ(result.held.size(), 2u);
    EXPECT_EQ(result.held[0].index, 0u);
    EXPECT_EQ(result.held[1].index, 2u);
    EXPECT_EQ(FilesIn(folder.Path()).size(), 5u); // two staged files wait beside the three
    // Agreed on the file found under h_1.png; h_3.png changes before it is replaced.
    TSeenFiles agreed = FilesInTheWay(result);
    ASSERT_EQ(agreed.size(), 2u);
    test::WriteText(folder / "h_3.png", "theirs, again");
    ReplaceHeld(splits, result, agreed, nullptr);
    EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
    ASSERT_EQ(result.held.size(), 1u);
    EXPECT_EQ(result.held[0].index, 2u);
    EXPECT_FALSE(result.allWritten);
    EXPECT_EQ(FileText(folder / "h_3.png"), "theirs, again");
    EXPECT_EQ(splits[2].nameinfo, fnAvailable);
  }
  EXPECT_EQ(FilesIn(folder.Path()), (std::vector<std::string>{"h_1.png", "h_2.png", "h_3.png"}));
  EXPECT_EQ(FileText(folder / "h_3.png"), "theirs, again");
}

// Two splits of one name, which the caller let through: the later one's file replaces
// the earlier one's, written by the same save, as before; nothing is held.
TEST(WriteSplits, DuplicateNamesLetThroughReplaceTheirOwnFiles) {
  test::TempDir folder;
  TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, "x.png"), UnsavedSplitAt(140, 85, 30, 40, "x.png")};
  const TSaveSettings settings = SettingsFor(folder.Path());
  const TWriteResult result = WriteSplits(TwoBlockScan(), splits, settings, nullptr);
  EXPECT_TRUE(result.allWritten);
  EXPECT_TRUE(result.held.empty());
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"x.png"});
  EXPECT_EQ(test::ReadBytes(folder / "x.png"), EncodeSplit(TwoBlockScan(), splits[1], settings));
}

// Extracting and encoding ahead on the work pool gives the same files, states, counter
// and failures in the same order as one split after the other.
TEST(WriteSplits, WorkersChangeNothingButTheTime) {
  const TRaster scan = test::TestPattern(300, 200);
  const auto makeSplits = [] {
    TSplitList splits;
    for (int i = 0; i < 9; ++i) {
      splits.push_back(UnsavedSplitAt(40 + 25 * i, 60 + 10 * i, 50 + 3 * i, 40, "w_" + std::to_string(i) + ".jpg"));
      splits.back().rotangle = i - 4;
      splits.back().rotate = static_cast<TRotations>(i % 4);
      splits.back().flipvert = i % 3 == 0;
      UpdateSplitCorners(splits.back());
    }
    splits[2].filename = "sub/w_2.jpg"; // fails: no such folder and not a valid name
    splits[4].width = 0;                // fails: no area
    splits[6].nameinfo = fnSavedSeparately;
    return splits;
  };
  struct TRun {
    TSplitList splits;
    TWriteResult result;
    TBaseNameState baseName;
    std::vector<std::string> files;
    std::vector<std::string> contents;
  };
  const auto run = [&](int workers, TRun& out, test::TempDir& folder, test::TempDir& settingsFolder) {
    out.splits = makeSplits();
    out.baseName.settingsFolder = settingsFolder.Path();
    TSaveAllOptions options;
    options.workers = workers;
    out.result = WriteSplits(scan, out.splits, SettingsFor(folder.Path(), sffJPEG), &out.baseName, {}, options);
    out.files = FilesIn(folder.Path());
    for (const std::string& name : out.files)
      out.contents.push_back(FileText(folder / name));
  };
  test::TempDir folderA, folderB, folderC, settingsA, settingsB, settingsC;
  TRun serial, parallel, many;
  run(0, serial, folderA, settingsA);
  run(2, parallel, folderB, settingsB);
  run(8, many, folderC, settingsC);

  EXPECT_EQ(serial.files.size(), 6u);
  ASSERT_EQ(serial.result.failed.size(), 2u);
  EXPECT_EQ(serial.result.failed[0].index, 2u);
  EXPECT_EQ(serial.result.failed[1].index, 4u);
  for (const TRun* other : {&parallel, &many}) {
    EXPECT_EQ(other->files, serial.files);
    EXPECT_EQ(other->contents, serial.contents);
    EXPECT_EQ(other->result.written, serial.result.written);
    EXPECT_EQ(other->result.allWritten, serial.result.allWritten);
    ASSERT_EQ(other->result.failed.size(), serial.result.failed.size());
    for (std::size_t k = 0; k < serial.result.failed.size(); ++k) {
      EXPECT_EQ(other->result.failed[k].index, serial.result.failed[k].index);
      EXPECT_EQ(other->result.failed[k].reason, serial.result.failed[k].reason);
    }
    EXPECT_EQ(other->baseName.settings.nextValue, 2);
    for (std::size_t i = 0; i < serial.splits.size(); ++i) {
      EXPECT_EQ(other->splits[i].nameinfo, serial.splits[i].nameinfo) << i;
      EXPECT_EQ(other->splits[i].changed, serial.splits[i].changed) << i;
    }
  }
  EXPECT_EQ(serial.baseName.settings.nextValue, 2);
}

// exiftool as the witness of the resolution record and the colour profile: a split of
// a 300-DPI scan carries 300 x 300 dots per inch and the scan's profile in every format
// that holds them (PNG's pHYs in pixels per metre); GIF holds neither.
TEST(WriteSplits, ResolutionAndProfileInEveryFormatThatHoldsThem) {
  std::vector<std::uint8_t> profile(560);
  for (std::size_t i = 0; i < profile.size(); ++i)
    profile[i] = static_cast<std::uint8_t>(i * 13);
  const auto put = [&](std::size_t at, const char* text) { std::copy(text, text + 4, profile.begin() + at); };
  profile[0] = 0, profile[1] = 0, profile[2] = 0x02, profile[3] = 0x30; // 560 bytes
  put(12, "mntr"), put(16, "RGB "), put(20, "XYZ "), put(36, "acsp");
  const std::uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  std::copy(std::begin(d50), std::end(d50), profile.begin() + 68);
  std::fill(profile.begin() + 64, profile.begin() + 68, 0);   // perceptual intent
  std::fill(profile.begin() + 128, profile.begin() + 132, 0); // no tags
  for (const TSaveFileFormat format : {sffJPEG, sffPNG, sffTIFF, sffGIF}) {
    test::TempDir folder;
    const std::string name = std::string("r.") + SaveFileFormatExtension(format);
    TSplitList splits{UnsavedSplitAt(50, 35, 40, 30, name)};
    TSaveSettings settings = SettingsFor(folder.Path(), format);
    settings.iccProfile = profile;
    const TWriteResult result = WriteSplits(TwoBlockScan(), splits, settings, nullptr);
    ASSERT_TRUE(result.allWritten) << name;
    const std::string records = test::ExifTool({"-s", "-s", "-s", "-XResolution", "-YResolution", "-ResolutionUnit",
                                                "-PixelsPerUnitX", "-PixelsPerUnitY", "-PixelUnits",
                                                (folder / name).string()});
    const std::string written = test::ExifTool({"-b", "-ICC_Profile", (folder / name).string()});
    if (format == sffJPEG || format == sffTIFF)
      EXPECT_EQ(records, "300\n300\ninches\n") << name;
    else if (format == sffPNG)
      EXPECT_EQ(records, "11811\n11811\nmeters\n") << name;
    else
      EXPECT_EQ(records, "") << name;
    EXPECT_EQ(written, format == sffGIF ? std::string() : std::string(profile.begin(), profile.end())) << name;
    const TLoadedImage loaded = LoadImageFile(folder / name);
    EXPECT_EQ(loaded.raster.Width(), 40) << name;
    EXPECT_EQ(loaded.dpi, format == sffGIF ? 96 : 300) << name;
  }
}

} // namespace
} // namespace fq
