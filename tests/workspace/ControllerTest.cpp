// The workspace's commands without a window: a controller with a scripted Prompter and a
// host that records what it is asked to show, run through opening, detection, split
// edits, undo and saving, checking the document and what Changed reported.
#include "detection/Rounding.h"
#include "detection/SplitGeometry.h"
#include "imaging/ExtractSplit.h"
#include "imaging/ImageFile.h"
#include "output/SaveSplits.h"
#include "output/SplitLayout.h"
#include "output/SplitNaming.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/TruthFile.h"
#include "support/WaitForWork.h"
#include "workspace/Controller.h"
#include "workspace/SplitDoubts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace fq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;
using ::testing::StartsWith;

// Records every call in order, as one line each.
class RecordingHost : public TControllerHost {
public:
  std::vector<std::string> calls;
  std::vector<std::string> logged;
  std::vector<std::string> progress; // position and text of every report
  bool shown = false;
  int maximum = 0;
  // Raises the cancel flag, as Escape on the progress window does, at the report whose
  // text starts with this (empty: never).
  std::string cancelAt;
  bool cancelOnPoolStart = false;
  TCancelFlag cancel;
  // Run each time the window turns busy, as before a long step: what other programs do
  // just then (empty: nothing).
  std::function<void()> whenBusy;

  void ProgressStart() override {
    shown = true;
    cancel.Reset();
    calls.push_back("start");
  }
  void ProgressStartForPoolWork() override {
    shown = true;
    cancel.Reset();
    calls.push_back("start on pool");
    // Escape as the progress window comes up, before the work looks at the flag.
    if (cancelOnPoolStart)
      cancel.Cancel();
  }
  bool ProgressShown() const override { return shown; }
  void ProgressMaximum(int value) override { maximum = value; }
  void Progress(int position, const std::string& text) override {
    progress.push_back(std::to_string(position) + " " + text);
    if (!cancelAt.empty() && text.starts_with(cancelAt))
      cancel.Cancel();
  }
  const TCancelFlag& ProgressCancelFlag() const override { return cancel; }
  void ProgressDone() override {
    shown = false;
    calls.push_back("done");
  }
  void ProgressHide() override {
    shown = false;
    calls.push_back("hide");
  }
  void SetBusy(bool busy) override {
    calls.push_back(busy ? "busy" : "idle");
    if (busy && whenBusy)
      whenBusy();
  }
  void LogLine(const std::string& line) override { logged.push_back(line); }
  void CommitTypedName() override { calls.push_back("commit name"); }
  void CancelMouseAction() override { calls.push_back("cancel mouse"); }
};

class ControllerTest : public ::testing::Test {
protected:
  ControllerTest() : FController({FDir / "settings", (FDir / "out").string() + "/"}, FPrompter, FHost) {
    std::filesystem::create_directories(FDir / "settings");
    FController.Settings().OutputFolder = (FDir / "out").string() + "/";
    QObject::connect(&FController, &TController::Changed, [this](TChange what) { FChanges.push_back(what); });
  }

  // Everything Changed reported since the last call, as one set.
  TChange TakeChanges() {
    TChange all = TChange::None;
    for (TChange what : FChanges) {
      all = all | what;
    }
    FChanges.clear();
    return all;
  }

  // A plain 600 x 400 bed as a scan, its three splits restored from the last session's
  // layout (nothing is detected on a plain bed).
  void ScanWithThreeSplits() {
    ASSERT_TRUE(SaveSplitLayout(FDir / "settings",
                                {SplitAt(120, 100, 200, 120, 0, {.name = "a_1.jpg"}),
                                 SplitAt(350, 100, 200, 120, 0, {.name = "a_2.jpg"}),
                                 SplitAt(200, 300, 200, 120, 0, {.name = "a_3.jpg"})},
                                600, 400));
    FController.Settings().SplitLock = true;
    FController.Settings().PresPanelShown = true;
    FController.Document().ImageDPI = 150;
    FController.LoadBMP(SolidRaster(600, 400, 250, 250, 250));
    ASSERT_TRUE(WaitForWork(FController));
    ASSERT_THAT(FPrompter.Texts(), ElementsAre("Restore split locations from previous session?"));
    ASSERT_EQ(FController.Document().Splits.size(), 3u);
    ASSERT_EQ(FController.Document().PreviewImages.size(), 3u);
    ASSERT_EQ(FController.Selected(), 0);
    FPrompter.asked.clear();
    FChanges.clear();
    FHost.calls.clear();
    FHost.logged.clear();
  }

  [[nodiscard]] std::string Name(std::size_t index) { return FController.Document().Splits[index].filename; }

  TempDir FDir;
  ScriptedPrompter FPrompter;
  RecordingHost FHost;
  TController FController;
  std::vector<TChange> FChanges;
};

TEST_F(ControllerTest, OpeningASampleDetectsItsPhotosAndReportsOneRedrawOfEverything) {
  const std::filesystem::path sample = SamplesDir() / "sample2.jpg";
  const TScanTruth truth = ReadTruth(SamplesDir() / "sample2.json");

  ASSERT_TRUE(OpenAndWait(FController, sample, TOpenRoad::Other));

  const TDocument& document = FController.Document();
  EXPECT_EQ(document.SourceName, sample.string());
  EXPECT_EQ(document.W, truth.width);
  ASSERT_EQ(document.Splits.size(), truth.photos.size());
  ASSERT_EQ(document.PreviewImages.size(), truth.photos.size());
  for (std::size_t i = 0; i < document.Splits.size(); ++i) {
    EXPECT_EQ(document.Splits[i].filename, "sample2_" + std::to_string(i + 1) + ".jpg");
    EXPECT_GT(document.PreviewImages[i].Width(), 0);
  }
  EXPECT_EQ(FController.Selected(), 0);
  EXPECT_FALSE(FController.CanUndo());
  const TChange changes = TakeChanges();
  for (TChange flag : {TChange::NewImage, TChange::ClearPreviews, TChange::Previews, TChange::Scan, TChange::FitScan,
                       TChange::FirstImage}) {
    EXPECT_TRUE(Has(changes, flag)) << static_cast<unsigned>(flag);
  }
  // How many splits detection doubts, then the file.
  EXPECT_THAT(FHost.logged,
              ElementsAre(DoubtLogLine(document.detector.Last().doubt), "File opened: " + sample.string()));
  EXPECT_THAT(FHost.logged.front(), StartsWith("Doubtful splits: "));
  // Read, detected and cut out on the pool, the progress window up meanwhile.
  EXPECT_THAT(FHost.calls, IsSupersetOf({"busy", "start on pool"}));
  EXPECT_EQ(FHost.calls.back(), "idle");
  EXPECT_FALSE(FHost.shown);
  EXPECT_TRUE(FPrompter.asked.empty());
  EXPECT_EQ(LoadSplitLayout(FDir / "settings")->splits.size(), truth.photos.size());
}

// The previews are cut out side by side on the pool: each lands at its own split's
// place, as cutting them out one after the other gives it, marks its split unsaved, and
// the progress is told in split order. A split with no area keeps an empty preview in
// its place.
TEST_F(ControllerTest, PreviewsCutOutTogetherAreThoseCutOutOneByOne) {
  FController.LoadBMP(TestPattern(900, 600));
  ASSERT_TRUE(WaitForWork(FController));
  TDocument& document = FController.Document();
  document.Splits.clear();
  for (int i = 0; i < 7; ++i) {
    document.Splits.push_back(SplitAt(100 + 110 * i, 150 + 40 * i, 80 + 30 * i, 60 + 20 * (i % 3), 3 * i - 9,
                                      {.name = "p_" + std::to_string(i + 1) + ".jpg",
                                       .rotate = static_cast<TRotations>(i % 4),
                                       .fliphorz = i % 2 == 1,
                                       .flipvert = i == 5}));
  }
  document.Splits[3].width = 0;
  UpdateSplitCorners(document.Splits[3]);
  for (TFrame& split : document.Splits)
    split.changed = false;
  FHost.progress.clear();

  FController.ExtractPreviews();

  ASSERT_EQ(document.PreviewImages.size(), document.Splits.size());
  ASSERT_EQ(document.SplitBitmaps.size(), document.Splits.size());
  std::vector<std::string> expectedProgress;
  for (std::size_t i = 0; i < document.Splits.size(); ++i) {
    const TFrame& split = document.Splits[i];
    expectedProgress.push_back(std::to_string(75 + RoundToInt(25.0L / 7 * static_cast<long double>(i + 1))) +
                               " Creating split #" + std::to_string(i + 1));
    EXPECT_TRUE(split.changed) << i;
    TSplitCorners corners{};
    for (std::size_t c = 0; c < 4; ++c)
      corners[c] = {RoundToInt(split.rotpts[c].X), RoundToInt(split.rotpts[c].Y)};
    const std::optional<TFQBitmap> alone = ExtractSplit(document.raster, corners, RoundToInt(split.width),
                                                        RoundToInt(split.height), split.fliphorz, split.flipvert,
                                                        split.rotate, aaNone, true);
    if (!alone) {
      EXPECT_EQ(i, 3u);
      EXPECT_EQ(document.PreviewImages[i].Width(), 0) << i;
      continue;
    }
    ASSERT_EQ(document.PreviewImages[i].Width(), alone->raster.Width()) << i;
    ASSERT_EQ(document.PreviewImages[i].Height(), alone->raster.Height()) << i;
    EXPECT_EQ(MaxChannelDifference(document.PreviewImages[i], alone->raster), 0) << i;
    EXPECT_EQ(document.SplitBitmaps[i].OutWidth, alone->OutWidth) << i;
    EXPECT_EQ(document.SplitBitmaps[i].OutHeight, alone->OutHeight) << i;
  }
  EXPECT_EQ(FHost.progress, expectedProgress);
}

TEST_F(ControllerTest, AFileThatCannotBeDecodedChangesNothing) {
  ScanWithThreeSplits();
  const TSplitList before = FController.Document().Splits;
  const std::string source = FController.Document().SourceName;
  WriteBytes(FDir / "damaged.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'});

  EXPECT_FALSE(OpenAndWait(FController, FDir / "damaged.jpg", TOpenRoad::Other));

  // The program's text, and the decoder's reason on the line below it.
  // The splits are unsaved (their previews were cut out): the guard asks first.
  EXPECT_THAT(FPrompter.Texts(),
              ElementsAre("There are unsaved splits, are you sure to proceed?",
                          StartsWith("Error during load, cannot open file!\nThe JPEG file cannot be decoded")));
  EXPECT_TRUE(SameSplits(FController.Document().Splits, before));
  EXPECT_EQ(FController.Document().SourceName, source);
  EXPECT_EQ(FController.Document().PreviewImages.size(), before.size());
  EXPECT_FALSE(Has(TakeChanges(), TChange::NewImage));
  EXPECT_THAT(FHost.calls, ElementsAre("cancel mouse", "busy", "start on pool", "hide", "idle"));
}

// Every edit of the split menu and the mouse: one undo step, the layout stored, the
// controls and the drawing told; undo takes each back exactly.
TEST_F(ControllerTest, EveryEditIsOneUndoStepWithItsLayoutStored) {
  ScanWithThreeSplits();
  TController& c = FController;
  struct Edit {
    const char* name;
    std::function<void()> run;
    TChange redraw;
  };
  const std::vector<Edit> edits{
      {"turn right", [&] { c.SetSplitRotation(rotRight); }, TChange::Previews},
      {"mirror", [&] { c.ToggleSplitMirror(true); }, TChange::Previews},
      {"expand", [&] { c.ShrinkOrExpandSplit(true); }, TChange::Previews},
      {"duplicate", [&] { c.DuplicateSplit(); }, TChange::Previews},
      {"mouse edit",
       [&] {
         TFrame moved = c.Document().Splits[1];
         moved.centerpt.X += 30;
         c.ApplySplitFrame(1, moved);
       },
       TChange::Previews},
      {"split drawn", [&] { c.AddSplit(SplitAt(450, 300, 200, 120, 0)); }, TChange::Previews},
      {"delete",
       [&] {
         c.Select(2);
         c.DeleteSelectedSplit();
       },
       TChange::ClearPreviews},
      {"rename", [&] { c.RenameAllSplits("trip"); }, TChange::NameBoxes},
  };
  std::vector<TSplitList> lists{c.Document().Splits};
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    edit.run();
    const TChange changes = TakeChanges();
    EXPECT_TRUE(Has(changes, TChange::Controls));
    EXPECT_TRUE(Has(changes, TChange::Scan));
    EXPECT_TRUE(Has(changes, edit.redraw));
    ASSERT_FALSE(SameSplits(c.Document().Splits, lists.back()));
    EXPECT_EQ(c.Document().PreviewImages.size(), c.Document().Splits.size());
    const std::optional<TSplitLayout> stored = LoadSplitLayout(FDir / "settings");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->splits.size(), c.Document().Splits.size());
    for (std::size_t i = 0; i < stored->splits.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(stored->splits[i].centerpt.X), static_cast<double>(c.Document().Splits[i].centerpt.X), 1e-3);
      EXPECT_NEAR(static_cast<double>(stored->splits[i].width), static_cast<double>(c.Document().Splits[i].width), 1e-3);
      EXPECT_EQ(stored->splits[i].rotate, c.Document().Splits[i].rotate);
    }
    lists.push_back(c.Document().Splits);
  }
  EXPECT_EQ(c.Document().Splits[0].filename, "trip_1.jpg");
  EXPECT_TRUE(c.Document().SplitsChanged);

  for (std::size_t i = lists.size() - 1; i-- > 0;) {
    c.UndoSplitEdit();
    ASSERT_TRUE(SameSplits(c.Document().Splits, lists[i])) << "undo to step " << i;
    EXPECT_EQ(c.Document().PreviewImages.size(), c.Document().Splits.size());
  }
  EXPECT_FALSE(c.CanUndo());
  EXPECT_FALSE(c.Document().SplitsChanged);
  c.RedoSplitEdit();
  EXPECT_TRUE(SameSplits(c.Document().Splits, lists[1]));
  // An undo lets go of a name being typed and of a drag, before the list is replaced.
  EXPECT_THAT(FHost.calls, ::testing::Contains("cancel mouse"));
}

TEST_F(ControllerTest, ProposedFramesAreAppliedByTheController) {
  ScanWithThreeSplits();
  TController& c = FController;
  // A frame proposed takes its geometry only: the split keeps its name and turn.
  c.SetSplitRotation(rotRight);
  const std::string name = c.Document().Splits[0].filename;
  TFrame proposed = SplitAt(400, 250, 150, 100, 4, {.name = "other.jpg"});
  c.ApplySplitFrame(0, proposed);
  const TFrame& moved = c.Document().Splits[0];
  EXPECT_EQ(moved.centerpt, proposed.centerpt);
  EXPECT_EQ(moved.rotangle, 4);
  EXPECT_EQ(moved.rotpts, proposed.rotpts);
  EXPECT_EQ(moved.filename, name);
  EXPECT_EQ(moved.rotate, rotRight);
  EXPECT_TRUE(c.Document().SplitsChanged);
  c.ApplySplitFrame(7, proposed); // no such split: nothing
  EXPECT_EQ(c.Document().Splits.size(), 3u);

  // A split drawn is appended, named as a new split of the image (a name no other split
  // bears), made by hand, selected and logged.
  c.AddSplit(SplitAt(450, 300, 200, 120, 0));
  ASSERT_EQ(c.Document().Splits.size(), 4u);
  const TFrame& drawn = c.Document().Splits[3];
  EXPECT_EQ(drawn.filename.rfind(SourceBaseName(c.Document().SourceName) + "_", 0), 0u) << drawn.filename;
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NE(drawn.filename, c.Document().Splits[i].filename);
  EXPECT_EQ(drawn.method, kMethodManual);
  EXPECT_EQ(drawn.nameinfo, fnAvailable);
  EXPECT_EQ(c.Selected(), 3);
  EXPECT_EQ(c.Document().PreviewImages.size(), 4u);
  EXPECT_EQ(FHost.logged.back(), "New split added");
  c.UndoSplitEdit();
  EXPECT_EQ(c.Document().Splits.size(), 3u);
}

TEST_F(ControllerTest, CommandsWithoutASelectionChangeNothing) {
  ScanWithThreeSplits();
  FController.Select(-1);
  FChanges.clear();
  const TSplitList before = FController.Document().Splits;
  FController.SetSplitRotation(rotRight);
  FController.ToggleSplitMirror(false);
  FController.ShrinkOrExpandSplit(false);
  FController.DuplicateSplit();
  FController.DeleteSelectedSplit();
  EXPECT_TRUE(SameSplits(FController.Document().Splits, before));
  EXPECT_TRUE(FChanges.empty());
  EXPECT_TRUE(FPrompter.asked.empty());
  EXPECT_FALSE(FController.CanUndo());
}

TEST_F(ControllerTest, SaveAllWritesEverySplitIntoTheOutputFolder) {
  ScanWithThreeSplits();
  FController.Settings().OutputFolder = (FDir / "out" / "album").string() + "/";

  const TSaveAllResult result = SaveAllAndWait(FController);

  EXPECT_EQ(result.outcome, TSaveAllOutcome::Saved);
  EXPECT_TRUE(result.allWritten);
  for (const TFrame& split : FController.Document().Splits) {
    EXPECT_EQ(split.nameinfo, fnSaved);
    const TLoadedImage saved = LoadImageFile(FDir / "out" / "album" / split.filename);
    EXPECT_EQ(saved.raster.Width(), 200);
    EXPECT_EQ(saved.dpi, 150);
  }
  const TChange changes = TakeChanges();
  EXPECT_TRUE(Has(changes, TChange::NameBoxes));
  EXPECT_TRUE(Has(changes, TChange::Previews));
  EXPECT_EQ(FHost.maximum, 3);
  EXPECT_EQ(FHost.calls.front(), "commit name");
  EXPECT_TRUE(FPrompter.asked.empty());
}

// The scan's colour profile lives beside its resolution: it goes into every photo Save
// all writes and into Save scan's JPEG, and a scanned image brings none.
TEST_F(ControllerTest, TheScansColourProfileGoesIntoEveryPhotoAndTheSavedScan) {
  const std::filesystem::path adobeRgb = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
  ASSERT_TRUE(std::filesystem::exists(adobeRgb)) << "scripts/install-deps installs colord-data";
  const std::vector<std::uint8_t> profile = ReadBytes(adobeRgb);
  TImageMetadata metadata;
  metadata.dpi = 300;
  metadata.iccProfile = profile;
  const std::filesystem::path scan = FDir / "archive.png";
  WriteBytes(scan, EncodeImage(LoadImageFile(SamplesDir() / "sample2.jpg").raster, sffPNG, 90, metadata));

  ASSERT_TRUE(OpenAndWait(FController, scan, TOpenRoad::Other));
  EXPECT_EQ(FController.Document().ImageDPI, 300);
  EXPECT_TRUE(FController.Document().IccProfile == profile);
  ASSERT_FALSE(FController.Document().Splits.empty());
  FController.Settings().FileFormat = sffTIFF;
  ApplyOutputFormat(FController.Document().Splits, sffTIFF, FController.Naming());
  const TSaveAllResult result = SaveAllAndWait(FController);
  ASSERT_TRUE(result.allWritten);
  for (const TFrame& split : FController.Document().Splits) {
    const TLoadedImage photo = LoadImageFile(FDir / "out" / split.filename);
    EXPECT_EQ(photo.dpi, 300) << split.filename;
    EXPECT_TRUE(photo.iccProfile == profile) << split.filename;
  }
  FController.SaveScan(FDir / "whole.jpg");
  EXPECT_TRUE(LoadImageFile(FDir / "whole.jpg").iccProfile == profile);

  FController.LoadBMP(SolidRaster(60, 40, 250, 250, 250));

  ASSERT_TRUE(WaitForWork(FController));
  EXPECT_TRUE(FController.Document().IccProfile.empty());
}

// Save scan and saving one split under a chosen name replace only a file the user agreed
// to: a file that takes the name after the question (or, with no question, just before
// the write) is asked about in its turn; No keeps it.
enum class TWhenTheyWrite { DuringTheQuestion, JustBeforeTheWrite };
struct TChosenNameCase {
  const char* what;
  bool scan;            // Save scan, else one split saved on its own
  bool oldFile;         // a file under the name when the command starts
  TWhenTheyWrite when;  // when another program puts its file there
  std::deque<TPromptAnswer> answers;
  std::size_t questions;
  bool written;
};
const std::vector<TChosenNameCase>& ChosenNameCases() {
  using W = TWhenTheyWrite;
  static const std::vector<TChosenNameCase> cases{
      {"scan, replaced during the question, Yes, Yes", true, true, W::DuringTheQuestion,
       {TPromptAnswer::Yes, TPromptAnswer::Yes}, 2, true},
      {"scan, replaced during the question, Yes, No", true, true, W::DuringTheQuestion,
       {TPromptAnswer::Yes, TPromptAnswer::No}, 2, false},
      {"scan, appears just before the write, Yes", true, false, W::JustBeforeTheWrite, {TPromptAnswer::Yes}, 1, true},
      {"scan, appears just before the write, No", true, false, W::JustBeforeTheWrite, {TPromptAnswer::No}, 1, false},
      {"split, replaced during the question, Yes, Yes", false, true, W::DuringTheQuestion,
       {TPromptAnswer::Yes, TPromptAnswer::Yes}, 2, true},
      {"split, replaced during the question, Yes, No", false, true, W::DuringTheQuestion,
       {TPromptAnswer::Yes, TPromptAnswer::No}, 2, false},
  };
  return cases;
}

class SavingUnderAChosenName : public ControllerTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(SavingUnderAChosenName, ReplacesOnlyWhatTheUserAgreedTo) {
  const TChosenNameCase& c = ChosenNameCases()[GetParam()];
  SCOPED_TRACE(c.what);
  ScanWithThreeSplits();
  const std::filesystem::path folder = FDir / "chosen";
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "mine.jpg";
  if (c.oldFile)
    WriteText(target, "old");
  bool done = false;
  const auto putTheirs = [&] {
    if (done)
      return;
    done = true;
    WriteText(folder / "theirs.tmp", "theirs");
    std::filesystem::rename(folder / "theirs.tmp", target);
  };
  FPrompter.answers = c.answers;
  FPrompter.meanwhile = [&](const std::string&) {
    if (c.when == TWhenTheyWrite::DuringTheQuestion)
      putTheirs();
  };
  FHost.whenBusy = [&] {
    if (c.when == TWhenTheyWrite::JustBeforeTheWrite)
      putTheirs();
  };

  bool saved = false;
  if (c.scan) {
    FController.SaveScan(target);
    saved = !FHost.logged.empty() && FHost.logged.back() == kScanSavedLogLine;
  } else {
    saved = FController.SaveSingleSplit(target.string());
    EXPECT_EQ(FController.Document().Splits[0].nameinfo, c.written ? fnSavedSeparately : fnAvailable);
  }

  EXPECT_TRUE(done);
  EXPECT_EQ(saved, c.written);
  EXPECT_EQ(FPrompter.asked.size(), c.questions);
  for (const ScriptedPrompter::Question& question : FPrompter.asked)
    EXPECT_EQ(question.kind, TPromptKind::Confirmation) << question.text;
  EXPECT_TRUE(FPrompter.answers.empty());
  EXPECT_THAT(FilesIn(folder), ElementsAre("mine.jpg"));
  if (c.written) {
    EXPECT_EQ(LoadImageFile(target).raster.Width(), c.scan ? 600 : 200);
  } else {
    EXPECT_EQ(FileText(target), "theirs");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SavingUnderAChosenName, ::testing::Range<std::size_t>(0, 6));

TEST_F(ControllerTest, ADamagedColourProfileIsDroppedWithALogLine) {
  TImageMetadata metadata;
  metadata.dpi = 300;
  metadata.iccProfile = ReadBytes("/usr/share/color/icc/colord/AdobeRGB1998.icc");
  ASSERT_FALSE(metadata.iccProfile.empty());
  // 6 x 8 inches at its 300 dpi: a resolution the window believes.
  std::vector<std::uint8_t> jpeg = EncodeImage(SolidRaster(1800, 2400, 250, 250, 250), sffJPEG, 90, metadata);
  ASSERT_EQ(jpeg[21], 0xE2);
  jpeg[37] = 2; // the one chunk says it is the first of two
  WriteBytes(FDir / "damaged-profile.jpg", jpeg);

  ASSERT_TRUE(OpenAndWait(FController, FDir / "damaged-profile.jpg", TOpenRoad::Other));
  EXPECT_EQ(FController.Document().ImageDPI, 300);
  EXPECT_TRUE(FController.Document().IccProfile.empty());
  ASSERT_FALSE(FHost.logged.empty());
  EXPECT_NE(FHost.logged.back().find("colour profile"), std::string::npos) << FHost.logged.back();
  EXPECT_NE(FHost.logged.back().find("chunk 2 of 2 is missing"), std::string::npos) << FHost.logged.back();
}

TEST_F(ControllerTest, SaveAllWithAnInvalidNameWritesNothingAndNamesTheSplit) {
  ScanWithThreeSplits();
  FController.Document().Splits[1].filename = "bad?name.jpg";
  ASSERT_EQ(CheckSplitName(FController.Document().Splits, 1, FController.Naming()), fnInvalid);

  const TSaveAllResult result = SaveAllAndWait(FController);

  EXPECT_EQ(result.outcome, TSaveAllOutcome::InvalidNames);
  EXPECT_THAT(result.invalidSplits, ElementsAre(1u));
  EXPECT_FALSE(std::filesystem::exists(FDir / "out" / Name(0)));
  EXPECT_FALSE(Has(TakeChanges(), TChange::NameBoxes));
}

// Escape as the photos are written on the pool: no file appears or changes, no temporary
// file is left, the splits keep their states and the counter its value. (Escape at a later
// photo is WriteSplits' own test.)
TEST_F(ControllerTest, CancelledSaveAllLeavesTheFilesAndTheSplitsAsTheyWere) {
  ScanWithThreeSplits();
  const std::filesystem::path out = FDir / "out";
  std::filesystem::remove_all(out);
  std::filesystem::create_directories(out);
  WriteBytes(out / Name(1), {1, 2, 3}); // an older photo of the same name
  FController.SetOutputFolder(out.string());
  FPrompter.answers = {TPromptAnswer::Yes}; // replace it
  const TSplitList before = FController.Document().Splits;
  const TBaseNameSettings counter = FController.BaseNameSettings();
  FHost.cancelOnPoolStart = true;

  const TSaveAllResult result = SaveAllAndWait(FController);

  EXPECT_EQ(result.outcome, TSaveAllOutcome::Cancelled);
  EXPECT_EQ(FPrompter.asked.size(), 1u); // the question about the older photo, then the writing
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(out))
    files.push_back(entry.path().filename().string());
  EXPECT_THAT(files, ElementsAre(Name(1)));
  EXPECT_EQ(ReadBytes(out / Name(1)), (std::vector<std::uint8_t>{1, 2, 3}));
  ASSERT_EQ(FController.Document().Splits.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(FController.Document().Splits[i].nameinfo, before[i].nameinfo) << i;
    EXPECT_EQ(FController.Document().Splits[i].changed, before[i].changed) << i;
  }
  EXPECT_EQ(FController.BaseNameSettings(), counter);
  EXPECT_FALSE(FHost.shown);
  EXPECT_EQ(FHost.logged.back(), kSaveCancelledLogLine);
}

// Detection runs again on the pool: the command returns before anything changes, and
// what it found is applied once the event loop takes its end. Escape (here raised at the
// first report, before the work looks at it) leaves the splits, their names and previews
// and what undo goes back to as they were.
TEST_F(ControllerTest, CancelledRedetectionKeepsTheSplitsAndTheUndoHistory) {
  ASSERT_TRUE(OpenAndWait(FController, SamplesDir() / "sample2.jpg", TOpenRoad::Other));
  FController.Select(0);
  FController.SetSplitRotation(rotRight);
  ASSERT_TRUE(FController.CanUndo());
  const TSplitList before = FController.Document().Splits;
  ASSERT_FALSE(before.empty());
  FHost.logged.clear();
  FHost.calls.clear();
  FHost.cancelAt = "Creating object map";

  FController.RedetectSplits();
  EXPECT_TRUE(FController.Working());
  EXPECT_TRUE(FHost.shown);
  FController.RedetectSplits(); // while it runs: nothing more is started
  ASSERT_TRUE(WaitForWork(FController));

  const TSplitList& after = FController.Document().Splits;
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].filename, before[i].filename) << i;
    EXPECT_EQ(after[i].centerpt.X, before[i].centerpt.X) << i;
    EXPECT_EQ(after[i].rotangle, before[i].rotangle) << i;
    EXPECT_EQ(after[i].rotate, before[i].rotate) << i;
    EXPECT_EQ(after[i].changed, before[i].changed) << i;
  }
  EXPECT_EQ(FController.Document().PreviewImages.size(), before.size());
  EXPECT_TRUE(FController.CanUndo());
  EXPECT_THAT(FHost.logged, ElementsAre(std::string(kDetectionCancelledLogLine)));
  EXPECT_TRUE(FPrompter.asked.empty());
  EXPECT_THAT(FHost.calls, ElementsAre("cancel mouse", "busy", "start on pool", "done", "idle"));
  EXPECT_FALSE(FHost.shown);

  // Without Escape the same command detects again, and there is nothing to undo.
  FHost.cancelAt.clear();
  FHost.progress.clear();
  FController.RedetectSplits();
  EXPECT_EQ(FController.Document().Splits[0].rotate, before[0].rotate); // not yet
  ASSERT_TRUE(WaitForWork(FController));
  EXPECT_EQ(FController.Document().Splits.size(), before.size());
  EXPECT_EQ(FController.Document().Splits[0].rotate, rotNone);
  EXPECT_EQ(FController.Document().PreviewImages.size(), before.size());
  EXPECT_FALSE(FController.CanUndo());
  // The reports reached the host on this thread, in order, the previews last.
  ASSERT_FALSE(FHost.progress.empty());
  EXPECT_EQ(FHost.progress.front(), "0 Creating object map");
  EXPECT_EQ(FHost.progress.back(), "100 Creating split #" + std::to_string(before.size()));
}

TEST_F(ControllerTest, TheOutputFolderIsTrimmedEndsInASlashAndChecksTheNames) {
  ScanWithThreeSplits();
  const std::filesystem::path other = FDir / "other";
  std::filesystem::create_directories(other);
  WriteBytes(other / Name(1), {1, 2, 3});

  FController.SetOutputFolder("  " + other.string() + " ");

  EXPECT_EQ(FController.Settings().OutputFolder, other.string() + "/");
  EXPECT_EQ(FController.Document().Splits[0].nameinfo, fnAvailable);
  EXPECT_EQ(FController.Document().Splits[1].nameinfo, fnTaken);
  EXPECT_THAT(FHost.logged, ElementsAre("Output folder changed to " + other.string() + "/"));
  EXPECT_TRUE(Has(TakeChanges(), TChange::NameBoxes));
}

} // namespace
} // namespace fq::test
