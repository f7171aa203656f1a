// Saving splits: the checks before Save all and their questions, the name states and the
// counter afterwards, failures that leave files as they were, the file format and its
// resolution record, and the extension of the output format.
#include "output/SaveSplits.h"
#include "detection/SplitGeometry.h"
#include "output/SplitNaming.h"
#include "imaging/ImageErrors.h"
#include "imaging/ImageFile.h"
#include "support/TestFiles.h"
#include "support/Witness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fq {
namespace {

namespace fs = std::filesystem;

// Answers from a script and records every question, message and log line in order.
class TScriptedPrompter : public Prompter {
public:
  explicit TScriptedPrompter(std::deque<TPromptAnswer> answers = {}) : FAnswers(std::move(answers)) {}

  TPromptAnswer Ask(TPromptKind kind, TPromptButtons buttons, const std::string& text) override {
    asked.push_back({kind, buttons, text});
    if (buttons == TPromptButtons::Ok)
      return TPromptAnswer::Ok;
    if (FAnswers.empty()) {
      ADD_FAILURE() << "an unexpected question: " << text;
      return TPromptAnswer::No;
    }
    const TPromptAnswer answer = FAnswers.front();
    FAnswers.pop_front();
    return answer;
  }
  void Log(const std::string& line) override { logged.push_back(line); }

  struct TAsked {
    TPromptKind kind;
    TPromptButtons buttons;
    std::string text;
    friend bool operator==(const TAsked&, const TAsked&) = default;
  };
  std::vector<TAsked> asked;
  std::vector<std::string> logged;
  [[nodiscard]] bool ScriptUsed() const { return FAnswers.empty(); }

private:
  std::deque<TPromptAnswer> FAnswers;
};

// A scan of 200 x 120: a red block at x 20..79, y 10..59, a blue one at x 110..169,
// y 60..109, white elsewhere. A split centred on a block samples only its colour.
TRaster TwoBlockScan() {
  TRaster scan = test::SolidRaster(200, 120, 255, 255, 255);
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 200; ++x) {
      std::uint8_t* pixel = scan.Row(y) + 3 * x;
      if (x >= 20 && x < 80 && y >= 10 && y < 60) {
        pixel[0] = 0, pixel[1] = 0, pixel[2] = 255;
      } else if (x >= 110 && x < 170 && y >= 60 && y < 110) {
        pixel[0] = 255, pixel[1] = 0, pixel[2] = 0;
      }
    }
  return scan;
}

TFrame SplitAt(long double cx, long double cy, long double w, long double h, std::string name,
               TFileNameResult state = fnAvailable) {
  TFrame split;
  split.centerpt = {cx, cy};
  split.width = w;
  split.height = h;
  UpdateSplitCorners(split);
  split.filename = std::move(name);
  split.nameinfo = state;
  split.changed = true;
  split.ScanDPI = 300;
  return split;
}

// Three small splits inside the red block.
TSplitList ThreeSplits(const std::string& a, const std::string& b, const std::string& c) {
  return {SplitAt(35, 30, 20, 16, a), SplitAt(50, 30, 20, 16, b), SplitAt(65, 30, 20, 16, c)};
}

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TSaveSettings SettingsFor(const fs::path& folder, TSaveFileFormat format = sffPNG) {
  TSaveSettings settings;
  settings.fileFormat = format;
  settings.outputFolder = folder;
  return settings;
}

TEST(ChangeExtension, ReplacesTheTextAfterTheLastDot) {
  struct Case {
    const char* name;
    const char* extension;
    const char* expected;
  };
  const std::vector<Case> cases{
      {"x_1.jpg", "png", "x_1.png"}, {"photo", "png", "photo"},   {"a.b.jpg", "tif", "a.b.tif"},
      {"trailing.", "gif", "trailing.gif"}, {".jpg", "png", ".png"}, {"", "jpg", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChangeExtension(c.name, c.extension), c.expected) << c.name;
}

TEST(ChangeExtension, ConfirmingAFormatRenamesAndChecksEverySplit) {
  test::TempDir folder;
  test::WriteBytes(folder / "x_2.png", {1});
  TNamingContext context;
  context.outputFolder = folder.Path();
  context.outputFormat = sffPNG;
  TSplitList splits{SplitAt(35, 30, 20, 16, "x_1.jpg"), SplitAt(50, 30, 20, 16, "photo"),
                    SplitAt(65, 30, 20, 16, "x_2.jpg")};
  ApplyOutputFormat(splits, sffPNG, context);
  EXPECT_EQ(splits[0].filename, "x_1.png");
  EXPECT_EQ(splits[0].nameinfo, fnAvailable);
  EXPECT_EQ(splits[1].filename, "photo");
  EXPECT_EQ(splits[2].filename, "x_2.png");
  EXPECT_EQ(splits[2].nameinfo, fnTaken);
}

TEST(SaveSplits, TargetPathJoinsFolderAndNameWithOneSeparator) {
  EXPECT_EQ(SplitTargetPath("/photos", "a_1.jpg"), fs::path("/photos/a_1.jpg"));
  EXPECT_EQ(SplitTargetPath("/photos/", "a_1.jpg"), fs::path("/photos/a_1.jpg"));
  EXPECT_EQ(SplitTargetPath("", "a_1.jpg"), fs::path("a_1.jpg"));
  EXPECT_EQ(ScanFileName("/photos", "  FQ00017 "), fs::path("/photos/FQ00017.jpg"));
}

// The checks before anything is written, each with the questions it asks and what it
// leaves on disc.
TEST(SaveSplits, ChecksBeforeWriting) {
  struct Case {
    const char* what;
    TSplitList splits;
    std::vector<std::string> existing; // files in the output folder beforehand
    std::deque<TPromptAnswer> answers;
    TSaveAllOutcome outcome;
    std::vector<TScriptedPrompter::TAsked> asked;
    std::vector<std::string> files; // the folder afterwards
    std::vector<std::size_t> invalid;
  };
  const auto confirm = [](std::string text) {
    return TScriptedPrompter::TAsked{TPromptKind::Confirmation, TPromptButtons::YesNo, std::move(text)};
  };
  const std::string duplicate =
      std::string(kDuplicateNameFirst) + "a_1.jpg" + std::string(kDuplicateNameSecond);
  const std::string oneTaken = std::string(kOneExistingFirst) + "\n" + std::string(kExistingSecond);
  const std::string twoTaken = "2" + std::string(kManyExistingFirst) + "\n" + std::string(kExistingSecond);
  std::vector<Case> cases;
  cases.push_back({"names equal but for case, No", ThreeSplits("a_1.jpg", "b.jpg", "A_1.JPG"), {},
                   {TPromptAnswer::No}, TSaveAllOutcome::DuplicateDeclined, {confirm(duplicate)}, {}, {}});
  cases.push_back({"names equal but for case, Yes", ThreeSplits("a_1.jpg", "b.jpg", "A_1.JPG"), {},
                   {TPromptAnswer::Yes}, TSaveAllOutcome::Saved, {confirm(duplicate)},
                   {"A_1.JPG", "a_1.jpg", "b.jpg"}, {}});
  {
    Case c{"one of three taken, Yes", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {"s_2.png"},
           {TPromptAnswer::Yes}, TSaveAllOutcome::Saved, {confirm(oneTaken)}, {"s_1.png", "s_2.png", "s_3.png"}, {}};
    c.splits[1].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"one of three taken, No", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {"s_2.png"},
           {TPromptAnswer::No}, TSaveAllOutcome::OverwriteDeclined, {confirm(oneTaken)}, {"s_2.png"}, {}};
    c.splits[1].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"two taken", ThreeSplits("s_1.png", "s_2.png", "s_3.png"), {"s_1.png", "s_3.png"},
           {TPromptAnswer::Yes}, TSaveAllOutcome::Saved, {confirm(twoTaken)}, {"s_1.png", "s_2.png", "s_3.png"}, {}};
    c.splits[0].nameinfo = fnTaken;
    c.splits[2].nameinfo = fnTaken;
    cases.push_back(std::move(c));
  }
  {
    Case c{"invalid and taken: only the warning", ThreeSplits("s_1.png", "s_2.png", "s?3.png"), {"s_1.png"},
           {}, TSaveAllOutcome::InvalidNames,
           {{TPromptKind::Warning, TPromptButtons::Ok, "1" + std::string(kInvalidNamesText)}}, {"s_1.png"}, {2}};
    c.splits[0].nameinfo = fnTaken;
    c.splits[2].nameinfo = fnInvalid;
    cases.push_back(std::move(c));
  }
  {
    Case c{"two invalid", ThreeSplits("", "s_2.png", "s?3.png"), {}, {}, TSaveAllOutcome::InvalidNames,
           {{TPromptKind::Warning, TPromptButtons::Ok, "2" + std::string(kInvalidNamesText)}}, {}, {0, 2}};
    c.splits[0].nameinfo = fnInvalid;
    c.splits[2].nameinfo = fnInvalid;
    cases.push_back(std::move(c));
  }

  const TRaster scan = TwoBlockScan();
  for (Case& c : cases) {
    test::TempDir folder;
    for (const std::string& name : c.existing)
      test::WriteBytes(folder / name, {'o', 'l', 'd'});
    TScriptedPrompter prompter(c.answers);
    const TSplitList before = c.splits;
    const TSaveAllResult result = SaveAllSplits(scan, c.splits, SettingsFor(folder.Path()), prompter, nullptr);
    EXPECT_EQ(result.outcome, c.outcome) << c.what;
    EXPECT_EQ(prompter.asked, c.asked) << c.what;
    EXPECT_TRUE(prompter.ScriptUsed()) << c.what;
    EXPECT_EQ(FilesIn(folder.Path()), c.files) << c.what;
    EXPECT_EQ(result.invalidSplits, c.invalid) << c.what;
    const bool saved = c.outcome == TSaveAllOutcome::Saved;
    EXPECT_EQ(result.allWritten, saved) << c.what;
    for (std::size_t i = 0; i < c.splits.size(); ++i) {
      EXPECT_EQ(c.splits[i].nameinfo, saved ? fnSaved : before[i].nameinfo) << c.what << " split " << i;
      EXPECT_EQ(c.splits[i].changed, !saved) << c.what << " split " << i;
    }
    // Whatever was there before is replaced only when the user said so.
    for (const std::string& name : c.existing)
      EXPECT_EQ(FileText(folder / name) == "old", !saved) << c.what << " " << name;
  }
}

// What a successful Save all leaves: every file holds its split's picture, every split
// is saved, the counter moved on once, and a second Save all writes again without a
// question and without another step of the counter.
TEST(SaveSplits, SavedSplitsAndTheCounter) {
  test::TempDir folder;
  test::TempDir settingsFolder;
  const TRaster scan = TwoBlockScan();
  TSplitList splits{SplitAt(50, 35, 40, 30, "red.png"), SplitAt(140, 85, 30, 40, "blue.png"),
                    SplitAt(50, 35, 10, 10, "elsewhere.png", fnSavedSeparately)};
  splits[1].rotate = rotRight;
  TBaseNameState baseName;
  baseName.settings.nextValue = 17;
  baseName.settingsFolder = settingsFolder.Path();
  TScriptedPrompter prompter;
  std::vector<std::string> progress;
  const auto report = [&](int position, int maximum, const std::string& text) {
    progress.push_back(std::to_string(position) + "/" + std::to_string(maximum) + " " + text);
  };

  TSaveAllResult result = SaveAllSplits(scan, splits, SettingsFor(folder.Path()), prompter, &baseName, report);
  EXPECT_EQ(result.outcome, TSaveAllOutcome::Saved);
  EXPECT_TRUE(result.allWritten);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(result.failed.empty());
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_EQ(prompter.logged, std::vector<std::string>{std::string(kSaveCompleteLogLine)});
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

  prompter.logged.clear();
  fs::remove(folder / "red.png");
  result = SaveAllSplits(scan, splits, SettingsFor(folder.Path()), prompter, &baseName, report);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 1}));
  EXPECT_TRUE(prompter.asked.empty());
  EXPECT_TRUE(fs::exists(folder / "red.png"));
  EXPECT_EQ(baseName.settings.nextValue, 18);
}

TEST(SaveSplits, NothingToSaveConsumesNoNumber) {
  test::TempDir settingsFolder;
  TBaseNameState baseName;
  baseName.settingsFolder = settingsFolder.Path();
  TSplitList splits;
  TScriptedPrompter prompter;
  const TSaveAllResult result =
      SaveAllSplits(TwoBlockScan(), splits, SettingsFor(settingsFolder.Path()), prompter, &baseName);
  EXPECT_EQ(result.outcome, TSaveAllOutcome::NothingToSave);
  EXPECT_EQ(baseName.settings.nextValue, 1);
  EXPECT_FALSE(baseName.counterAdvanced);
  EXPECT_TRUE(prompter.logged.empty());
}

// A folder that takes no file: a read-only one (where the system enforces it), one that
// does not exist, and a plain file. Every split fails on its own with its message, in
// index order; nothing counts as saved.
TEST(SaveSplits, FolderWhereWritingFails) {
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
    TScriptedPrompter prompter;
    const TSaveAllResult result = SaveAllSplits(TwoBlockScan(), splits, SettingsFor(folder, sffJPEG), prompter, &baseName);
    EXPECT_EQ(result.outcome, TSaveAllOutcome::Saved) << folder;
    EXPECT_FALSE(result.allWritten) << folder;
    EXPECT_TRUE(result.written.empty()) << folder;
    ASSERT_EQ(result.failed.size(), 3u) << folder;
    ASSERT_EQ(prompter.asked.size(), 3u) << folder;
    ASSERT_EQ(prompter.logged.size(), 6u) << folder;
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string message = std::string(kWriteErrorFirst) + splits[i].filename + "!";
      EXPECT_EQ(result.failed[i].index, i);
      EXPECT_FALSE(result.failed[i].reason.empty());
      EXPECT_EQ(prompter.asked[i], (TScriptedPrompter::TAsked{TPromptKind::Error, TPromptButtons::Ok, message}));
      EXPECT_EQ(prompter.logged[2 * i], message);
      EXPECT_EQ(splits[i].nameinfo, fnInvalid);
      EXPECT_TRUE(splits[i].changed);
    }
    EXPECT_EQ(baseName.settings.nextValue, 1) << folder;
    EXPECT_FALSE(baseName.counterAdvanced) << folder;
  }
  fs::permissions(readOnly, fs::perms::owner_all);
}

// The disc fills half-way through replacing a file (a file-size limit stands in for
// the full disc): the old file is still there, whole, and no temporary file is left.
TEST(SaveSplits, TargetSurvivesAFailedReplace) {
  test::TempDir folder;
  TSplitList splits{SplitAt(100, 60, 180, 100, "keep.jpg")};
  const TRaster scan = test::TestPattern(200, 120);
  TSaveSettings settings = SettingsFor(folder.Path(), sffJPEG);
  settings.jpegQuality = 100;
  // The limit lets the new file be written half; the old one lies well below it.
  const std::size_t newSize = EncodeSplit(scan, splits[0], settings).size();
  ASSERT_GT(newSize, 1000u);
  const std::string old(newSize / 4, 'o');
  std::ofstream(folder / "keep.jpg", std::ios::binary) << old;
  TScriptedPrompter prompter;
  int remaining = 1;

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = newSize / 2;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = SaveSplit(scan, splits, 0, remaining, {}, settings, prompter, nullptr);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(written);
  EXPECT_EQ(remaining, 1);
  EXPECT_EQ(splits[0].nameinfo, fnInvalid);
  EXPECT_EQ(FileText(folder / "keep.jpg"), old);
  EXPECT_EQ(FilesIn(folder.Path()), std::vector<std::string>{"keep.jpg"});
  ASSERT_EQ(prompter.asked.size(), 1u);
  EXPECT_EQ(prompter.asked[0].text, std::string(kWriteErrorFirst) + "keep.jpg!");

  // Without the limit the same split replaces it.
  EXPECT_TRUE(SaveSplit(scan, splits, 0, remaining, {}, settings, prompter, nullptr));
  EXPECT_EQ(remaining, 0);
  EXPECT_EQ(splits[0].nameinfo, fnSaved);
  EXPECT_NE(FileText(folder / "keep.jpg"), old);
}

// A name that would leave the output folder, and a split with no area, fail on their
// own; the splits around them are written.
TEST(SaveSplits, BadSplitsFailAloneAndTheOthersAreWritten) {
  test::TempDir base;
  fs::create_directory(base / "out");
  TSplitList splits = ThreeSplits("g_1.png", "../escaped.png", "g_3.png");
  splits.push_back(SplitAt(50, 30, 0, 10, "g_4.png"));
  splits.push_back(SplitAt(50, 30, 10, 10, "g_5.png"));
  TScriptedPrompter prompter;
  const TSaveAllResult result = SaveAllSplits(TwoBlockScan(), splits, SettingsFor(base / "out"), prompter, nullptr);
  EXPECT_EQ(result.written, (std::vector<std::size_t>{0, 2, 4}));
  ASSERT_EQ(result.failed.size(), 2u);
  EXPECT_EQ(result.failed[0].index, 1u);
  EXPECT_EQ(result.failed[1].index, 3u);
  EXPECT_FALSE(fs::exists(base / "escaped.png"));
  EXPECT_EQ(FilesIn(base / "out"), (std::vector<std::string>{"g_1.png", "g_3.png", "g_5.png"}));
  EXPECT_EQ(splits[1].nameinfo, fnInvalid);
  EXPECT_EQ(splits[3].nameinfo, fnInvalid);
  EXPECT_FALSE(result.allWritten);
}

// Extracting and encoding ahead on other threads gives the same files, states, counter
// and messages in the same order as one split after the other.
TEST(SaveSplits, WorkersChangeNothingButTheTime) {
  const TRaster scan = test::TestPattern(300, 200);
  const auto makeSplits = [] {
    TSplitList splits;
    for (int i = 0; i < 9; ++i) {
      splits.push_back(SplitAt(40 + 25 * i, 60 + 10 * i, 50 + 3 * i, 40, "w_" + std::to_string(i) + ".jpg"));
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
    TSaveAllResult result;
    TScriptedPrompter prompter;
    TBaseNameState baseName;
    std::vector<std::string> files;
    std::vector<std::string> contents;
  };
  const auto run = [&](int workers, TRun& out, test::TempDir& folder, test::TempDir& settingsFolder) {
    out.splits = makeSplits();
    out.baseName.settingsFolder = settingsFolder.Path();
    TSaveAllOptions options;
    options.workers = workers;
    out.result = SaveAllSplits(scan, out.splits, SettingsFor(folder.Path(), sffJPEG), out.prompter, &out.baseName,
                               {}, options);
    out.files = FilesIn(folder.Path());
    for (const std::string& name : out.files)
      out.contents.push_back(FileText(folder / name));
  };
  test::TempDir folderA, folderB, settingsA, settingsB;
  TRun serial, parallel;
  run(0, serial, folderA, settingsA);
  run(2, parallel, folderB, settingsB);

  EXPECT_EQ(serial.files.size(), 6u);
  EXPECT_EQ(parallel.files, serial.files);
  EXPECT_EQ(parallel.contents, serial.contents);
  EXPECT_EQ(parallel.prompter.asked, serial.prompter.asked);
  EXPECT_EQ(parallel.prompter.logged, serial.prompter.logged);
  EXPECT_EQ(serial.prompter.asked.size(), 2u);
  EXPECT_EQ(parallel.result.written, serial.result.written);
  EXPECT_EQ(parallel.result.allWritten, serial.result.allWritten);
  EXPECT_EQ(parallel.baseName.settings.nextValue, 2);
  EXPECT_EQ(serial.baseName.settings.nextValue, 2);
  for (std::size_t i = 0; i < serial.splits.size(); ++i) {
    EXPECT_EQ(parallel.splits[i].nameinfo, serial.splits[i].nameinfo) << i;
    EXPECT_EQ(parallel.splits[i].changed, serial.splits[i].changed) << i;
  }
}

// exiftool as the witness of the resolution record: a JPEG split of a 300-DPI scan
// carries 300 x 300 dots per inch; the other formats carry nothing of ours.
TEST(SaveSplits, ResolutionRecordOnlyInJpeg) {
  for (const TSaveFileFormat format : {sffJPEG, sffPNG, sffTIFF, sffGIF}) {
    test::TempDir folder;
    const std::string name = std::string("r.") + SaveFileFormatExtension(format);
    TSplitList splits{SplitAt(50, 35, 40, 30, name)};
    TScriptedPrompter prompter;
    const TSaveAllResult result = SaveAllSplits(TwoBlockScan(), splits, SettingsFor(folder.Path(), format), prompter, nullptr);
    ASSERT_TRUE(result.allWritten) << name;
    const std::string records = test::ExifTool(
        {"-s", "-s", "-s", "-XResolution", "-YResolution", "-ResolutionUnit", (folder / name).string()});
    if (format == sffJPEG)
      EXPECT_EQ(records, "300\n300\ninches\n") << name;
    else
      EXPECT_EQ(records.find("300"), std::string::npos) << name << ": " << records;
    EXPECT_EQ(LoadImageFile(folder / name).raster.Width(), 40) << name;
  }
}

TEST(SaveScan, WholeScanAsJpegWithItsResolution) {
  test::TempDir folder;
  const fs::path target = ScanFileName(folder.Path(), "scan 1");
  test::WriteBytes(target, {'o', 'l', 'd'});
  const TRaster scan = TwoBlockScan();
  EXPECT_TRUE(SaveScan(scan, 600, target, 90));
  EXPECT_EQ(test::ExifTool({"-s", "-s", "-s", "-XResolution", "-YResolution", target.string()}), "600\n600\n");
  const TRaster back = test::MagickRead(target);
  ASSERT_EQ(back.Width(), 200);
  ASSERT_EQ(back.Height(), 120);
  // JPEG blurs the sharp block edges; inside the blocks and on the bed the colours hold.
  for (const auto& [x, y] : {std::pair{50, 35}, std::pair{140, 85}, std::pair{5, 5}, std::pair{190, 110}})
    for (int channel = 0; channel < 3; ++channel)
      EXPECT_NEAR(back.Row(y)[3 * x + channel], scan.Row(y)[3 * x + channel], 6)
          << test::PixelText(back, x, y) << " for " << test::PixelText(scan, x, y);

  EXPECT_FALSE(SaveScan(TRaster(), 600, folder / "empty.jpg", 90));
  EXPECT_FALSE(fs::exists(folder / "empty.jpg"));
  EXPECT_THROW(SaveScan(scan, 600, folder / "missing" / "x.jpg", 90), EFileError);
}

} // namespace
} // namespace fq
