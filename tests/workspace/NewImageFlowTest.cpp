// The new-image flow through the real window: opening files, failures that must leave
// the current image alone, preserved splits, the restore offer, the guard for unsaved
// names, the command line, and closing.
#include "output/Settings.h"
#include "output/SittingFile.h"
#include "output/SplitLayout.h"
#include "imaging/ImageFile.h"
#include "support/TestWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/WindowControls.h"
#include "support/TruthFile.h"
#include "support/WaitForWork.h"
#include "support/Witness.h"
#include "widgets/Splash.h"
#include "workspace/MainWindow.h"
#include "workspace/HintsPanel.h"
#include "workspace/PreviewPanel.h"
#include "workspace/ScanView.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Converts a filesystem path to the QString that the window's open calls and log texts use,
// through the path's native string.
QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// Builds the window itself so each test can choose command-line arguments and whether to show it.
// The settings and output folders live under the temporary folder and exist before any window
// starts.
class NewImageFlow : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(FDir / "settings");
    std::filesystem::create_directories(FDir / "out");
  }

  // Assigning FWindow destroys the window from an earlier call only after the new one is
  // constructed. The output folder is set after construction, ending in "/". With show false the
  // window stays hidden, which the command-line test needs because arguments take effect only once
  // the window shows.
  TfrmFotoquill& Open(const QStringList& arguments = {}, bool show = true) {
    TStartOptions options;
    options.arguments = arguments;
    options.settingsFolder = FDir / "settings";
    options.samplesFolder = SamplesDir();
    options.prompter = &FPrompter;
    FWindow = std::make_unique<TfrmFotoquill>(options);
    FWindow->Settings().OutputFolder = (FDir / "out").string() + "/";
    FWindow->resize(1200, 800);
    if (show) {
      FWindow->show();
      // processEvents lets the show and its first layout finish before the test reads any widget
      // state.
      QCoreApplication::processEvents();
    }
    return *FWindow;
  }

  // An image file of the given size whose every pixel is bed-white: nothing to detect.
  std::filesystem::path BlankImage(const std::string& name, int width, int height,
                                   TSaveFileFormat format = sffPNG) {
    const std::filesystem::path path = FDir / name;
    // Every pixel is (250, 250, 250), which detection treats as bare bed. The quality 90 is passed
    // whatever the format.
    WriteBytes(path, EncodeImage(SolidRaster(width, height, 250, 250, 250), format, 90));
    return path;
  }

  TempDir FDir;
  ScriptedPrompter FPrompter;
  std::unique_ptr<TfrmFotoquill> FWindow;
};

TEST_F(NewImageFlow, OpeningASampleDetectsItsPhotosAndShowsThemNamed) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  const std::filesystem::path sample = SamplesDir() / "sample1.jpg";
  const TScanTruth truth = ReadTruth(SamplesDir() / "sample1.json");

  // OpenAndWait returns false when the open is refused or fails, which the failure tests below
  // rely on.
  ASSERT_TRUE(OpenAndWait(window, Q(sample)));

  const TDocument& document = window.Document();
  EXPECT_EQ(window.windowTitle(), "Fotoquill v1.6.3");
  EXPECT_EQ(document.SourceName, sample.string());
  EXPECT_EQ(document.ImageDPI, truth.dpi);
  EXPECT_EQ(document.W, truth.width);
  EXPECT_EQ(document.H, truth.height);
  ASSERT_EQ(document.Splits.size(), truth.photos.size());
  ASSERT_EQ(document.PreviewImages.size(), truth.photos.size());
  for (std::size_t i = 0; i < document.Splits.size(); ++i) {
    EXPECT_EQ(document.Splits[i].filename, "sample1_" + std::to_string(i + 1) + ".jpg");
    EXPECT_EQ(document.Splits[i].nameinfo, fnAvailable);
    EXPECT_EQ(document.Splits[i].ScanDPI, truth.dpi);
    const TRaster& preview = document.PreviewImages[i];
    // The test accepts a preview whose height is 250 or whose width is 700, whichever limit the
    // split's shape reaches.
    EXPECT_TRUE(preview.Height() == 250 || preview.Width() == 700) << preview.Width() << "x" << preview.Height();
    EXPECT_GT(document.SplitBitmaps[i].OutWidth, 0);
  }
  EXPECT_EQ(window.Selected(), 0);
  EXPECT_EQ(ui.lbDims->text(), QString("%1 x %2").arg(truth.width).arg(truth.height));
  EXPECT_EQ(ui.lbCountSplits->text(), QString("count: %1").arg(truth.photos.size()));
  EXPECT_TRUE(ui.btnSave->isVisibleTo(&window));
  EXPECT_FALSE(ui.pnZero->isVisibleTo(&window));
  EXPECT_FALSE(ui.lbStart->isVisibleTo(&window));
  EXPECT_EQ(ui.edFileName->text(), "sample1");
  // gtest evaluates a streamed message only when the check fails, so front() is read only when at
  // least one question was recorded.
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
  EXPECT_TRUE(ui.mLog->toPlainText().endsWith("File opened: " + Q(sample)));
  EXPECT_EQ(window.Settings().ProcessCount, 1);
  // The layout of the new image is stored for the next session.
  const std::optional<TSplitLayout> stored = LoadSplitLayout(FDir / "settings");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->splits.size(), truth.photos.size());
  EXPECT_EQ(stored->width, truth.width);
}

// A copy shrunk for mail that still says 600 dpi is measured as the whole bed it is: the
// log says so after the file's line, and the document and its splits carry what was used.
TEST_F(NewImageFlow, AResolutionThatCannotBeTrueIsReplacedAndLogged) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  const std::filesystem::path copy = FDir / "mailed.jpg";
  // The copy is a quarter of the size, but its header still says 600 pixels per inch, which the
  // program must see through.
  Magick({(SamplesDir() / "sample1.jpg").string(), "-resize", "25%", "-units", "PixelsPerInch", "-density", "600",
          copy.string()});

  ASSERT_TRUE(OpenAndWait(window, Q(copy)));

  const TDocument& document = window.Document();
  EXPECT_EQ(document.ImageDPI, 75);
  EXPECT_EQ(document.Splits.size(), ReadTruth(SamplesDir() / "sample1.json").photos.size());
  for (const TFrame& split : document.Splits)
    EXPECT_EQ(split.ScanDPI, 75);
  // The file's line must be second to last and the resolution note last, so the note follows the
  // open in the log.
  const QStringList lines = ui.mLog->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines[lines.size() - 2].endsWith("File opened: " + Q(copy))) << lines[lines.size() - 2].toStdString();
  EXPECT_TRUE(lines.last().endsWith("The file says 600 DPI, which would make the scan 1.1 x 1.4 inches, smaller than "
                                    "a scanner's bed; it is measured at 75 DPI, as a whole bed."))
      << lines.last().toStdString();
}

TEST_F(NewImageFlow, AFileThatCannotBeDecodedLeavesTheCurrentImageAsItWas) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  const std::filesystem::path sample = SamplesDir() / "sample2.jpg";
  ASSERT_TRUE(OpenAndWait(window, Q(sample)));
  const TSplitList before = window.Document().Splits;
  const int width = window.Document().raster.Width();

  // Half of a valid PNG, stored below under a .jpg name, so the reason it fails names PNG.
  std::vector<std::uint8_t> png = EncodeImage(SolidRaster(40, 30, 1, 2, 3), sffPNG, 90);
  png.resize(png.size() / 2);
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string reason; // the decoder's words, on the line below the program's
  };
  // Each file fails in a different way. The reason only has to appear somewhere after the
  // program's first line.
  const std::vector<Case> cases{
      {"damaged.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'}, "The JPEG file cannot be decoded"},
      {"text-named.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}, "Not a JPEG file."},
      {"truncated.jpg", png, "PNG"}, // the content picks the decoder
      {"empty.png", {}, "PNG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FPrompter.asked.clear();
    WriteBytes(FDir / c.name, c.bytes);
    EXPECT_FALSE(OpenAndWait(window, Q(FDir / c.name)));
    // The detected splits are unsaved: the guard asks first (and is answered Yes).
    ASSERT_EQ(FPrompter.asked.size(), 2u);
    EXPECT_EQ(FPrompter.asked[0].text, "There are unsaved splits, are you sure to proceed?");
    EXPECT_EQ(FPrompter.asked[1].kind, TPromptKind::Error);
    const std::string& text = FPrompter.asked[1].text;
    const std::string first = "Error during load, cannot open file!\n";
    // The error is exactly two lines: the fixed first line, then the decoder's reason with no
    // further newline.
    ASSERT_EQ(text.substr(0, first.size()), first);
    EXPECT_THAT(text.substr(first.size()), HasSubstr(c.reason));
    EXPECT_EQ(text.find('\n', first.size()), std::string::npos) << text;
    // After every failure the source, raster width, splits and previews are still those of
    // sample2, so a failed decode never replaces the document.
    EXPECT_EQ(window.Document().SourceName, sample.string());
    EXPECT_EQ(window.Document().raster.Width(), width);
    EXPECT_EQ(window.Document().Splits.size(), before.size());
    EXPECT_EQ(window.Document().PreviewImages.size(), before.size());
  }
  // After the failures a good file opens normally.
  EXPECT_TRUE(OpenAndWait(window, Q(BlankImage("fine.png", 300, 200))));
  EXPECT_EQ(window.Document().W, 300);
}

TEST_F(NewImageFlow, AMissingFileIsReportedByTheRoadItCameBy) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  const QString missing = Q(FDir / "no-such-file.jpg");

  // A path from the dialog gets an Ok-only error with the system's reason after the path; any
  // other road only has to name the file. Neither leaves a scan behind.
  EXPECT_FALSE(OpenAndWait(window, missing, TOpenRoad::Dialog));
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0].kind, TPromptKind::Error);
  EXPECT_EQ(FPrompter.asked[0].buttons, TPromptButtons::Ok);
  EXPECT_EQ(FPrompter.asked[0].text, "Cannot open file.\nCannot open " + missing.toStdString() +
                                         ": No such file or directory");

  FPrompter.asked.clear();
  EXPECT_FALSE(OpenAndWait(window, missing, TOpenRoad::Other));
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0].kind, TPromptKind::Error);
  EXPECT_THAT(FPrompter.asked[0].text, HasSubstr("no-such-file.jpg"));
  EXPECT_FALSE(window.Document().HasScan());
  EXPECT_EQ(ui.lbDims->text(), "(scan or open file to start)");
}

TEST_F(NewImageFlow, AnUnreadableFileFromTheDialogSaysPermissionDenied) {
  TfrmFotoquill& window = Open();
  const std::filesystem::path locked = BlankImage("locked.png", 60, 40);
  // perms::none removes every permission bit. If the file still opens, the process ignores
  // permissions, so they are restored and the test is skipped.
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  if (std::ifstream(locked).is_open()) {
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "the superuser reads every file";
  }
  EXPECT_FALSE(OpenAndWait(window, Q(locked), TOpenRoad::Dialog));
  // Permissions are restored straight after the open, before any ASSERT can end the test early.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0], (ScriptedPrompter::Question{TPromptKind::Error, TPromptButtons::Ok,
                                                            "Cannot open file.\nCannot open " + locked.string() +
                                                                ": Permission denied"}));
  EXPECT_FALSE(window.Document().HasScan());
}

TEST_F(NewImageFlow, SaveAllIntoAFolderThatTakesNoFileSaysWhyOnceAndKeepsTheNames) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample2.jpg")));
  const std::size_t count = window.Document().Splits.size();
  ASSERT_GE(count, 2u);
  // A plain file where the output folder should be: no folder can be made there.
  WriteBytes(FDir / "blocked", {1});
  // The output folder is set before the name states are recorded, so the states compared after the
  // save are the ones checked against this folder.
  window.Controller().SetOutputFolder((FDir / "blocked").string());
  std::vector<TFileNameResult> states;
  for (const TFrame& split : window.Document().Splits)
    states.push_back(split.nameinfo);
  FPrompter.asked.clear();

  ui.btnSave->click();
  ASSERT_TRUE(WaitForWindowWork(window));

  // One error covers the whole save: a line for each split plus the system's "Not a directory".
  // The names' states and the changed flags stay as they were.
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0].kind, TPromptKind::Error);
  const std::string& text = FPrompter.asked[0].text;
  for (const TFrame& split : window.Document().Splits)
    EXPECT_THAT(text, HasSubstr("Could not save the photo " + split.filename + "!\n"));
  EXPECT_THAT(text, HasSubstr("Not a directory"));
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(window.Document().Splits[i].nameinfo, states[i]) << i;
    EXPECT_TRUE(window.Document().Splits[i].changed) << i;
  }
  // Still unsaved: closing asks.
  FPrompter.answers = {TPromptAnswer::No};
  // A No answer refuses the close, which shows the splits still count as unsaved.
  EXPECT_FALSE(window.close());
}

TEST_F(NewImageFlow, PreservedSplitsAreRescaledRenamedAndNotDetectedAgain) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  window.Controller().SetPreserveSplits(true);
  TDocument& document = window.Document();
  // The old scan is 4000 x 3000. Its one split is 800 x 600, centred at (1000, 1500), and method 5
  // marks it as not re-detected.
  document.W = 4000;
  document.H = 3000;
  document.Splits = {SplitAt(1000, 1500, 800, 600, 0, {.name = "old_1.jpg", .method = 5})};

  ASSERT_TRUE(OpenAndWait(window, Q(BlankImage("holiday.png", 2000, 1500))));

  ASSERT_EQ(document.Splits.size(), 1u);
  const TFrame& split = document.Splits[0];
  // The new image is 2000 x 1500, half of the old in each direction, so the centre, width and
  // height halve to (500, 750) and 400 x 300. rotpts[0] at (300, 600) is the centre minus half of
  // each side.
  EXPECT_EQ(split.centerpt, (TFPoint{500, 750}));
  EXPECT_EQ(split.width, 400);
  EXPECT_EQ(split.height, 300);
  EXPECT_EQ(split.method, 5) << "detection ran on a preserved layout";
  EXPECT_EQ(split.filename, "holiday_1.jpg");
  EXPECT_EQ(split.rotpts[0], (TFPoint{300, 600}));
  EXPECT_EQ(document.W, 2000);
  EXPECT_EQ(ui.lbDims->text(), "2000 x 1500");
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("Preserve Splits option is enabled - reusing previous split locations"));
  // PresPanelShown records that the notice was shown, which is why the second open below does not
  // repeat it.
  EXPECT_TRUE(window.Settings().PresPanelShown);
  EXPECT_EQ(ui.lbLockState->text(), "Splits will persist through scanning/loading.");

  // The notice is shown once over all runs.
  FPrompter.asked.clear();
  ASSERT_TRUE(OpenAndWait(window, Q(BlankImage("second.png", 1000, 750))));
  // The preserved split was cut out of the first image and not saved: only the guard asks.
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("There are unsaved splits, are you sure to proceed?"));
  // 1000 x 750 is half of 2000 x 1500 again, so (500, 750) becomes (250, 375).
  EXPECT_EQ(document.Splits[0].centerpt, (TFPoint{250, 375}));
}

TEST_F(NewImageFlow, TheRestoreOfferBringsBackTheLastLayoutOnlyWhenAskedFor) {
  // Two splits stored for a 4000 x 3000 scan and mapped below onto a 2000 x 1500 image.
  const TSplitList stored{SplitAt(1000, 1500, 800, 600, 0, {.method = 5}),
                          SplitAt(3000, 1500, 800, 600, 0, {.method = 5})};
  struct Case {
    bool layoutFile;
    TPromptAnswer answer;
    std::size_t splits;
    std::size_t questions;
  };
  // With a layout file, Yes restores both splits after two questions and No leaves none after the
  // offer alone. With no file there is no offer, and the blank image gives no splits.
  for (const Case& c : {Case{true, TPromptAnswer::Yes, 2, 2}, Case{true, TPromptAnswer::No, 0, 1},
                        Case{false, TPromptAnswer::Yes, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "layout file " << c.layoutFile << ", answer " << static_cast<int>(c.answer));
    std::filesystem::remove(FDir / "settings" / std::string(kSplitLayoutFileName));
    // Each case starts from nothing, not from the list of scans of the case before.
    std::filesystem::remove(FDir / "settings" / std::string(kSittingFileName));
    if (c.layoutFile) {
      ASSERT_TRUE(SaveSplitLayout(FDir / "settings", stored, 4000, 3000));
    }
    FPrompter.asked.clear();
    FPrompter.answers = {c.answer};
    // A fresh window for each case, so the offer is made at its first open after start.
    TfrmFotoquill& window = Open();
    const WindowControls ui(window);
    window.Controller().SetPreserveSplits(true);
    ASSERT_TRUE(OpenAndWait(window, Q(BlankImage("scan.png", 2000, 1500))));
    ASSERT_EQ(window.Document().Splits.size(), c.splits);
    ASSERT_EQ(FPrompter.asked.size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(FPrompter.asked[0].text, "Restore split locations from previous session?");
      EXPECT_EQ(FPrompter.asked[0].buttons, TPromptButtons::YesNo);
    }
    if (c.splits == 2) {
      // The split stored at (3000, 1500) on 4000 x 3000 lands at (1500, 750) on the half-size
      // image.
      EXPECT_EQ(window.Document().Splits[1].centerpt, (TFPoint{1500, 750}));
    }
  }
}

TEST_F(NewImageFlow, UnsavedNamesAreGuardedOnOpenAndOnClose) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample1.jpg")));
  // One changed split is enough to trigger the guard.
  window.Document().Splits[0].changed = true;
  const std::string source = window.Document().SourceName;

  FPrompter.answers = {TPromptAnswer::No};
  // Answered No, the open is refused and the document keeps its source.
  EXPECT_FALSE(OpenAndWait(window, Q(BlankImage("next.png", 500, 400))));
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("There are unsaved splits, are you sure to proceed?"));
  EXPECT_EQ(window.Document().SourceName, source);

  FPrompter.asked.clear();
  FPrompter.answers = {TPromptAnswer::No};
  // The refused close keeps the window visible and writes no settings file.
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(FDir / "settings" / std::string(kSettingsFileName)));

  FPrompter.answers = {TPromptAnswer::Yes};
  // Answered Yes, the close goes ahead and writes the settings and the layout. ProcessCount is 1:
  // the open refused earlier is not counted.
  EXPECT_TRUE(window.close());
  // Closing writes the settings and the layout.
  const TSettings saved = LoadSettings(FDir / "settings", "");
  EXPECT_EQ(saved.ProcessCount, 1);
  EXPECT_TRUE(SplitLayoutExists(FDir / "settings"));
}

// The window manager's close button: a close event the window may refuse.
bool CloseAccepted(QWidget& window) {
  // Sends the event straight to the window so its close handling runs, then reads back whether it
  // accepted, without going through QWidget::close.
  QCloseEvent event;
  QCoreApplication::sendEvent(&window, &event);
  return event.isAccepted();
}

TEST_F(NewImageFlow, DetectedSplitsAreUnsavedUntilSaveAllWritesThem) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample2.jpg")));
  ASSERT_FALSE(window.Document().Splits.empty());
  // Splits found by detection start out changed, so they count as unsaved before any save.
  for (const TFrame& split : window.Document().Splits)
    EXPECT_TRUE(split.changed);

  FPrompter.answers = {TPromptAnswer::No};
  EXPECT_FALSE(CloseAccepted(window));
  EXPECT_TRUE(window.isVisible());
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("There are unsaved splits, are you sure to proceed?"));

  FPrompter.asked.clear();
  // Save all clears changed on every split and asks nothing. After that the close is accepted with
  // no question.
  ui.btnSave->click();
  ASSERT_TRUE(WaitForWindowWork(window));
  ASSERT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
  for (const TFrame& split : window.Document().Splits)
    EXPECT_FALSE(split.changed);
  EXPECT_TRUE(CloseAccepted(window));
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
}

TEST_F(NewImageFlow, AMouseEditAfterSavingIsGuardedOnOpenAndClose) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample2.jpg")));
  ui.btnSave->click();
  ASSERT_TRUE(WaitForWindowWork(window));
  ASSERT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
  const std::string source = window.Document().SourceName;

  // The first split dragged by its middle on the scan.
  auto* view = window.findChild<TScanView*>();
  ASSERT_NE(view, nullptr);
  const TFrame before = window.Document().Splits[0];
  const QPoint from = view->ScanToScreen(before.centerpt);
  // The drag starts on the first split's centre on screen, passes an intermediate point and is
  // released 12 x 9 pixels away.
  const QPoint to = from + QPoint(12, 9);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  QTest::mouseMove(view, from + QPoint(6, 4));
  QTest::mouseMove(view, to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  ASSERT_NE(window.Document().Splits[0].centerpt, before.centerpt) << "the drag moved nothing";
  // The drag sets changed again on a split the save had cleared.
  EXPECT_TRUE(window.Document().Splits[0].changed);

  FPrompter.answers = {TPromptAnswer::No};
  EXPECT_FALSE(OpenAndWait(window, Q(BlankImage("next.png", 500, 400))));
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("There are unsaved splits, are you sure to proceed?"));
  EXPECT_EQ(window.Document().SourceName, source);

  // A scan joins the list of scans and this one keeps its splits: nothing to ask.
  FPrompter.asked.clear();
  // Clicking scan with an edited split asks nothing: scanning is not guarded the way opening is.
  ui.btnScan->click();
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;

  FPrompter.asked.clear();
  FPrompter.answers = {TPromptAnswer::No};
  EXPECT_FALSE(CloseAccepted(window));
  EXPECT_EQ(FPrompter.asked.size(), 1u);
  FPrompter.answers = {TPromptAnswer::Yes};
  EXPECT_TRUE(CloseAccepted(window));
}

TEST_F(NewImageFlow, TheCommandLineOpensItsFileOnceTheWindowIsShown) {
  struct Case {
    QStringList arguments;
    bool opened;
    bool debug;
    std::vector<std::string> questions;
  };
  const QString sample = Q(SamplesDir() / "sample2.jpg");
  // Each case gives the arguments, whether a scan results, whether debug mode is on, and the exact
  // questions asked.
  const std::vector<Case> cases{
      {{sample}, true, false, {}},
      {{Q(FDir / "missing.jpg")}, false, false, {"Could not find file, sorry!"}},
      {{"debug"}, false, true, {}},
      {{"saveas"}, false, false, {}},
      {{"Debug"}, false, false, {"Could not find file, sorry!"}}, // keywords are case sensitive
      {{}, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(" ").toStdString());
    FPrompter.asked.clear();
    // Each start finds no list of scans of the case before.
    std::filesystem::remove(FDir / "settings" / std::string(kSittingFileName));
    // Built hidden: before show the title is "RAD RAD" and there is no scan, so arguments act only
    // after the window shows.
    TfrmFotoquill& window = Open(c.arguments, false);
    const WindowControls ui(window);
    EXPECT_EQ(window.windowTitle(), "RAD RAD");
    EXPECT_FALSE(window.Document().HasScan());
    window.show();
    // qWait lets the start-up handling posted by show run. WaitForWindowWork then waits for any
    // open it began.
    QTest::qWait(50);
    ASSERT_TRUE(WaitForWindowWork(window));
    EXPECT_EQ(window.Document().HasScan(), c.opened);
    EXPECT_EQ(window.DebugMode(), c.debug);
    EXPECT_EQ(ui.mLog->isVisibleTo(&window), c.debug);
    // Single-save mode is on only when the first argument is exactly "saveas".
    EXPECT_EQ(window.SingleSaveMode(), !c.arguments.isEmpty() && c.arguments.first() == "saveas");
    EXPECT_EQ(FPrompter.Texts(), c.questions);
  }
}

TEST_F(NewImageFlow, WithAutomaticDetectionOffANewImageHasNoSplitsUntilItIsSwitchedBackOn) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  // With automatic detection off, opening gives no splits and shows both the warning and the zero
  // panel.
  window.Settings().calibration.autoSplit = false;
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample1.jpg")));
  EXPECT_TRUE(window.Document().Splits.empty());
  EXPECT_TRUE(ui.pnWarning->isVisibleTo(&window));
  EXPECT_TRUE(ui.pnZero->isVisibleTo(&window));

  FPrompter.answers = {TPromptAnswer::No};
  // Re-enabling asks first, and No leaves the splits and the setting as they were. The second
  // click, with the scripted answer used up, proceeds: it turns autoSplit on and detects, which is
  // awaited on the controller.
  ui.btnReenable->click();
  EXPECT_TRUE(window.Document().Splits.empty());
  EXPECT_FALSE(window.Settings().calibration.autoSplit);

  ui.btnReenable->click();
  ASSERT_TRUE(WaitForWork(window.Controller()));
  EXPECT_THAT(FPrompter.Texts(), ElementsAre("Your current splits will be replaced. Proceed?",
                                             "Your current splits will be replaced. Proceed?"));
  EXPECT_TRUE(window.Settings().calibration.autoSplit);
  EXPECT_EQ(window.Document().Splits.size(), ReadTruth(SamplesDir() / "sample1.json").photos.size());
  EXPECT_FALSE(ui.pnWarning->isVisibleTo(&window));
  EXPECT_EQ(window.Document().PreviewImages.size(), window.Document().Splits.size());
}

// Detection again runs on the pool: the command returns with the progress window up and
// the splits as they were; Escape on the window stops the work, and the splits stay once
// its end is taken. The progress window hides after its delay.
TEST_F(NewImageFlow, DetectionAgainRunsOnThePoolAndEscapeStopsIt) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample2.jpg")));
  const TSplitList before = window.Document().Splits;
  ASSERT_FALSE(before.empty());
  auto* splash = window.findChild<TfrmSplash*>("frmSplash");
  ASSERT_NE(splash, nullptr);

  // RedetectSplits returns while the work is still running, with the splash showing its first
  // step. Escape on the window then cancels it.
  window.Controller().RedetectSplits();
  EXPECT_TRUE(window.Controller().Working());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(splash->Text(), "Creating object map");
  QTest::keyClick(&window, Qt::Key_Escape);
  ASSERT_TRUE(WaitForWork(window.Controller()));

  // A cancelled run keeps the count, centres and previews of the splits and logs the cancellation
  // as the last line.
  ASSERT_EQ(window.Document().Splits.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(window.Document().Splits[i].centerpt, before[i].centerpt) << i;
  }
  EXPECT_EQ(window.Document().PreviewImages.size(), before.size());
  EXPECT_TRUE(ui.mLog->toPlainText().endsWith(QString::fromStdString(std::string(kDetectionCancelledLogLine))));
  // The splash hides by itself; ten times its done delay is the allowance.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !splash->isVisible(); }, 10 * TfrmSplash::kDoneDelayMs));
}

TEST_F(NewImageFlow, DetectionRefinesTheSplitsWhenTheSettingSaysSo) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  const TScanTruth truth = ReadTruth(SamplesDir() / "sample1.json");
  window.Settings().RefineEdges = false;
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample1.jpg")));
  const TSplitList plain = window.Document().Splits;
  window.Settings().RefineEdges = true;
  window.Controller().RedetectSplits();
  ASSERT_TRUE(WaitForWork(window.Controller()));
  const TSplitList refined = window.Document().Splits;
  ASSERT_EQ(plain.size(), truth.photos.size());
  ASSERT_EQ(refined.size(), truth.photos.size());
  // Refinement moves every split onto its print's edges: its angle error drops well below
  // what the analysis grid can see.
  for (std::size_t i = 0; i < refined.size(); ++i) {
    // Each refined split is matched to a true photo whose centre lies within 30 pixels on both
    // axes. If several qualify, the last one wins.
    const TTruePhoto* photo = nullptr;
    for (const TTruePhoto& candidate : truth.photos) {
      if (std::abs(candidate.cx - refined[i].centerpt.X) < 30 && std::abs(candidate.cy - refined[i].centerpt.Y) < 30) {
        photo = &candidate;
      }
    }
    ASSERT_NE(photo, nullptr) << "split " << i;
    // The angle must be within 0.05 of the truth, and the centre must differ from the unrefined
    // run's, showing refinement moved it.
    EXPECT_LT(std::abs(refined[i].rotangle - photo->angle), 0.05L) << "split " << i;
    EXPECT_NE(refined[i].centerpt, plain[i].centerpt) << "split " << i;
  }
  // After detection runs again, nothing is selected.
  EXPECT_EQ(window.Selected(), -1);
}

TEST_F(NewImageFlow, SaveAllWritesEverySplitAndMovesTheCounterOn) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  // The output folder is made when it does not exist yet.
  window.Settings().OutputFolder = (FDir / "out" / "album").string() + "/";
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample2.jpg")));
  const int next = window.BaseNameSettings().nextValue;
  ui.btnSave->click();
  ASSERT_TRUE(WaitForWindowWork(window));
  for (const TFrame& split : window.Document().Splits) {
    EXPECT_EQ(split.nameinfo, fnSaved);
    // Each written file is read back: its name is marked saved and its stored resolution equals
    // the image's.
    const TLoadedImage saved = LoadImageFile(FDir / "out" / "album" / split.filename);
    EXPECT_EQ(saved.dpi, window.Document().ImageDPI);
  }
  // nextValue moves on once per save all, not once per split. The save also writes the settings
  // file and asks nothing.
  EXPECT_EQ(window.BaseNameSettings().nextValue, next + 1);
  EXPECT_TRUE(std::filesystem::exists(FDir / "settings" / std::string(kSettingsFileName)));
  EXPECT_TRUE(FPrompter.asked.empty());
}

TEST_F(NewImageFlow, TheHintsShowTheSamplesFirstAndHowToScanBetterAfterTheFirstImage) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  // The short wait lets the hints panel show after start.
  QTest::qWait(20);
  THintsPanel* hints = window.HintsPanel();
  ASSERT_TRUE(hints->isVisibleTo(&window));
  // At start the panel shows the samples page and the troubleshooter bar is hidden.
  EXPECT_EQ(hints->CurrentPage(), THintsPanel::kSamplesPage);
  EXPECT_FALSE(window.TroubleshooterBar()->isVisibleTo(&window));
  hints->ClosePanel();

  ASSERT_TRUE(OpenAndWait(window, Q(BlankImage("first.png", 400, 300))));
  // The first image brings the hints back on the improve-scan page, with the troubleshooter bar.
  EXPECT_TRUE(hints->isVisibleTo(&window));
  EXPECT_EQ(hints->PageName(hints->CurrentPage()), THintsPanel::kImproveScanPageName);
  EXPECT_TRUE(window.TroubleshooterBar()->isVisibleTo(&window));

  // Never again for later images.
  hints->ClosePanel();
  ASSERT_TRUE(OpenAndWait(window, Q(BlankImage("second.png", 400, 300))));
  EXPECT_FALSE(hints->isVisibleTo(&window));

  // Switched off, the hints stay away at the next start.
  ui.mnuShowHints->trigger();
  // The menu item turns ShowHintsOnStartup off, and the panel's own checkbox follows.
  EXPECT_FALSE(window.Settings().ShowHintsOnStartup);
  EXPECT_FALSE(hints->cbShow->isChecked());
}

TEST_F(NewImageFlow, AFirstImageFromTheCommandLineKeepsItsHintsPage) {
  TfrmFotoquill& window = Open({Q(SamplesDir() / "sample2.jpg")});
  const WindowControls ui(window);
  // An image opened from the command line counts as the first image, so its hints page is the
  // improve-scan one.
  QTest::qWait(50);
  ASSERT_TRUE(WaitForWindowWork(window));
  ASSERT_TRUE(window.Document().HasScan());
  THintsPanel* hints = window.HintsPanel();
  ASSERT_TRUE(hints->isVisibleTo(&window));
  EXPECT_EQ(hints->PageName(hints->CurrentPage()), THintsPanel::kImproveScanPageName);
}

TEST_F(NewImageFlow, DebugModeShowsAnalysisViewsAndCornersInPlaceOfTheScan) {
  TfrmFotoquill& window = Open({"debug"});
  const WindowControls ui(window);
  ASSERT_NE(window.DebugPanel(), nullptr);
  ASSERT_TRUE(OpenAndWait(window, Q(SamplesDir() / "sample1.jpg")));
  window.HintsPanel()->ClosePanel();
  // The scan view's grab with the hints closed serves as the reference picture.
  const QImage scan = window.ScanView()->grab().toImage();

  // Debug view 0 replaces the picture, and -1 brings back exactly the reference.
  window.ShowDebugView(0);
  const QImage view = window.ScanView()->grab().toImage();
  EXPECT_NE(view, scan);
  window.ShowDebugView(-1);
  EXPECT_EQ(window.ScanView()->grab().toImage(), scan);

  window.ShowDebugCorners();
  // Converting to RGB32 makes every pixel opaque, so exact matches with the opaque qRgb(255, 0, 0)
  // count. More than 20 pure red pixels are required.
  const QImage corners = window.ScanView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int red = 0;
  for (int y = 0; y < corners.height(); ++y) {
    for (int x = 0; x < corners.width(); ++x) {
      red += corners.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
    }
  }
  EXPECT_GT(red, 20);
}

TEST_F(NewImageFlow, LogLinesCarryTheTimeOfDay) {
  TfrmFotoquill& window = Open();
  const WindowControls ui(window);
  window.Log("Split deleted");
  const QString last = ui.mLog->toPlainText().split('\n').last();
  // The line must be a "[hh:mm] " time followed by the text and nothing after it.
  EXPECT_TRUE(QRegularExpression(R"(^\[\d\d:\d\d\] Split deleted$)").match(last).hasMatch()) << last.toStdString();
}

} // namespace
} // namespace fq::test
