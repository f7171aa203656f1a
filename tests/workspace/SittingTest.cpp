// The sitting's list of scans on the real window: files opened together make the list in
// their order, the keys move through it keeping every edit, "Save all, then next scan"
// saves and moves, the next scan is detected in the background, a restart brings the
// list back with a missing file shown as missing, and closing asks once, counting the
// scans with unsaved splits.
#include "detection/SplitGeometry.h"
#include "imaging/ImageFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFiles.h"
#include "support/TestSplit.h"
#include "support/TestWindow.h"
#include "support/TruthFile.h"
#include "support/WaitForWork.h"
#include "workspace/MainWindow.h"
#include "workspace/ScanStrip.h"
#include "workspace/ScanView.h"
#include "widgets/Splash.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fq::test {
namespace {

class Sitting : public ::testing::Test {
protected:
  void SetUp() override { Start(); }

  void Start() {
    FWindow = ShowTestWindow(FDir, FPrompter);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    QApplication::setActiveWindow(FWindow.get());
    // The window's first show restores the last sitting from the event loop, and its scan
    // loads on the pool.
    QCoreApplication::processEvents();
    ASSERT_TRUE(WaitForWindowWork(*FWindow));
  }

  // The window closed as the user closes it (the sitting stored), and started again on
  // the same settings.
  void Restart() {
    FPrompter.answers = {TPromptAnswer::Yes};
    QCloseEvent event;
    QCoreApplication::sendEvent(FWindow.get(), &event);
    ASSERT_TRUE(event.isAccepted());
    FWindow.reset();
    Start();
  }

  // Plain-bed images (nothing is detected on them) of different widths, as files.
  QStringList Images(int count) {
    QStringList files;
    for (int i = 0; i < count; ++i) {
      const std::filesystem::path path = FDir / ("scan" + std::to_string(i + 1) + ".png");
      WriteBytes(path, EncodeImage(SolidRaster(1000 + 100 * i, 800, 250, 250, 250), sffPNG, 90));
      files << QString::fromStdString(path.string());
    }
    return files;
  }

  // A split drawn on the scan shown, as the mouse draws one.
  void AddSplit(long double cx) { FWindow->Controller().AddSplit(SplitAt(cx, 400, 300, 200, 0)); }

  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QApplication::setActiveWindow(FWindow.get());
    FWindow->ScanView()->setFocus();
    QTest::keyClick(FWindow->ScanView(), static_cast<Qt::Key>(key), modifiers);
    ASSERT_TRUE(WaitForWindowWork(*FWindow));
  }

  const TSitting& List() const { return FWindow->Controller().Sitting(); }
  QString Shown(int index) const { return FWindow->ScanStrip()->ScanText(index); }

  TempDir FDir;
  ScriptedPrompter FPrompter;
  std::unique_ptr<TfrmFotoquill> FWindow;
};

TEST_F(Sitting, SeveralFilesMakeAListInTheirOrder) {
  const QStringList files = Images(3);
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  ASSERT_EQ(List().Count(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(List().Entry(static_cast<std::size_t>(i)).record.source, files[i].toStdString());
  EXPECT_EQ(List().Current(), 0);
  EXPECT_EQ(FWindow->Document().SourceName, files[0].toStdString());
  EXPECT_TRUE(FWindow->ScanStrip()->isVisible());
  EXPECT_EQ(Shown(0), "1. scan1.png\ndetected");
  EXPECT_EQ(Shown(1), "2. scan2.png\nnot looked at");
  EXPECT_EQ(Shown(2), "3. scan3.png\nnot looked at");
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
}

// The files a second start hands over are a list of their own, like the command line's.
TEST_F(Sitting, FilesHandedOverBySecondStartMakeOneList) {
  const QStringList files = Images(3);
  FWindow->OpenHandedOverFiles(files);
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().Count() == 3u; }, 10000));
  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(List().Entry(static_cast<std::size_t>(i)).record.source, files[i].toStdString());
  EXPECT_EQ(FWindow->Document().SourceName, files[0].toStdString());
}

// A scan with a split detection doubts says it needs a look in the list, before and after it is left
// and after a restart; the sample detection is sure of does not.
TEST_F(Sitting, AScanDetectionDoubtsNeedsALookInTheList) {
  const std::filesystem::path doubtful = SharedScansDir() / "scan016.jpg";
  if (!std::filesystem::exists(doubtful))
    GTEST_SKIP() << "the shared scans are not at " << SharedScansDir();
  const QStringList files{QString::fromStdString(doubtful.string()),
                          QString::fromStdString((SamplesDir() / "sample1.jpg").string())};
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  EXPECT_EQ(Shown(0), "1. scan016.jpg\nneeds a look");
  Key(Qt::Key_PageDown);
  EXPECT_EQ(Shown(0), "1. scan016.jpg\nneeds a look");
  EXPECT_EQ(Shown(1), "2. sample1.jpg\ndetected");
  Restart();
  EXPECT_EQ(Shown(0), "1. scan016.jpg\nneeds a look");
}

TEST_F(Sitting, AFolderStandsForItsImagesInNameOrder) {
  Images(3);
  WriteText(FDir / "notes.txt", "not a scan");
  ASSERT_TRUE(OpenAndWait(*FWindow, {QString::fromStdString(FDir.Path().string())}));
  ASSERT_EQ(List().Count(), 3u);
  EXPECT_EQ(List().Entry(2).record.source, (FDir / "scan3.png").string());
}

TEST_F(Sitting, NextAndPreviousKeepEveryEdit) {
  ASSERT_TRUE(OpenAndWait(*FWindow, Images(3)));
  AddSplit(300);
  FWindow->Controller().TurnSplit(0, false);
  ASSERT_EQ(FWindow->Document().Splits.size(), 1u);

  Key(Qt::Key_PageDown);
  EXPECT_EQ(List().Current(), 1);
  EXPECT_EQ(FWindow->Document().W, 1100);
  EXPECT_TRUE(FWindow->Document().Splits.empty());
  EXPECT_EQ(Shown(0), "1. scan1.png\nedited");
  EXPECT_EQ(Shown(1), "2. scan2.png\ndetected");

  Key(Qt::Key_PageUp);
  EXPECT_EQ(List().Current(), 0);
  ASSERT_EQ(FWindow->Document().Splits.size(), 1u);
  const TFrame& split = FWindow->Document().Splits[0];
  EXPECT_EQ(split.centerpt, (TFPoint{300, 400}));
  EXPECT_EQ(split.rotate, rotRight);
  EXPECT_TRUE(split.changed);
  EXPECT_TRUE(FWindow->Document().SplitsChanged);
  EXPECT_EQ(FWindow->Document().PreviewImages.size(), 1u);
  // Moving loses nothing, so nothing is asked.
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;

  // At either end the keys do nothing.
  Key(Qt::Key_PageUp);
  EXPECT_EQ(List().Current(), 0);
}

TEST_F(Sitting, SaveAllThenNextSavesAndMoves) {
  ASSERT_TRUE(OpenAndWait(*FWindow, Images(2)));
  AddSplit(300);
  const std::string name = FWindow->Document().Splits[0].filename;
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::exists(FDir / "out" / name));
  EXPECT_EQ(List().Current(), 1);
  EXPECT_EQ(Shown(0), "1. scan1.png\nsaved");

  // On the last scan there is no next one: the key does nothing, not even save.
  AddSplit(500);
  const std::string last = FWindow->Document().Splits[0].filename;
  Key(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(std::filesystem::exists(FDir / "out" / last));
  EXPECT_EQ(List().Current(), 1);
}

TEST_F(Sitting, AScannedImageJoinsTheList) {
  ASSERT_TRUE(OpenAndWait(*FWindow, Images(1)));
  AddSplit(300);
  FWindow->Document().ImageDPI = 200;
  FWindow->LoadBMP(SolidRaster(900, 700, 240, 240, 240));
  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  ASSERT_EQ(List().Count(), 2u);
  EXPECT_EQ(List().Current(), 1);
  EXPECT_EQ(FWindow->Document().W, 900);
  EXPECT_TRUE(FWindow->ScanStrip()->isVisible());
  // The one before keeps its split.
  Key(Qt::Key_PageUp);
  ASSERT_EQ(FWindow->Document().Splits.size(), 1u);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(FWindow->Document().W, 900);
  EXPECT_EQ(FWindow->Document().ImageDPI, 200);
}

TEST_F(Sitting, TheNextScanIsDetectedInTheBackground) {
  const std::filesystem::path sample = SamplesDir() / "sample2.jpg";
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
    std::filesystem::copy_file(sample, FDir / name);
  ASSERT_TRUE(OpenAndWait(*FWindow, {QString::fromStdString((FDir / "a.jpg").string()),
                                       QString::fromStdString((FDir / "b.jpg").string()),
                                       QString::fromStdString((FDir / "c.jpg").string())}));
  const std::size_t found = FWindow->Document().Splits.size();
  ASSERT_GT(found, 0u);
  // The next one is read and detected while the window waits for the user.
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().Entry(1).prepared.has_value(); }, 60000));
  EXPECT_FALSE(List().Entry(2).prepared.has_value()) << "only the scan shown and the next are held whole";
  Key(Qt::Key_PageDown);
  EXPECT_EQ(List().Current(), 1);
  EXPECT_EQ(FWindow->Document().Splits.size(), found);
  EXPECT_EQ(FWindow->Document().PreviewImages.size(), found);
  EXPECT_EQ(FWindow->Document().Splits[0].filename, "b_1.jpg");
  // The scan left goes; the one after is prepared in its turn.
  EXPECT_FALSE(List().Entry(0).prepared.has_value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return List().Entry(2).prepared.has_value(); }, 60000));
}

TEST_F(Sitting, ARestartBringsBackTheListAndTheSplits) {
  const QStringList files = Images(3);
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  AddSplit(300);
  ASSERT_EQ(SaveAllAndWait(FWindow->Controller()).outcome, TSaveAllOutcome::Saved);
  Key(Qt::Key_PageDown);
  AddSplit(420);
  FWindow->Controller().Select(0);
  FWindow->Controller().ToggleSplitMirror(false);

  Restart();
  ASSERT_EQ(List().Count(), 3u);
  EXPECT_EQ(List().Current(), 1);
  EXPECT_EQ(FWindow->Document().SourceName, files[1].toStdString());
  ASSERT_EQ(FWindow->Document().Splits.size(), 1u);
  EXPECT_EQ(FWindow->Document().Splits[0].centerpt, (TFPoint{420, 400}));
  EXPECT_TRUE(FWindow->Document().Splits[0].fliphorz);
  EXPECT_EQ(Shown(0), "1. scan1.png\nsaved");
  EXPECT_EQ(Shown(1), "2. scan2.png\nedited");
  EXPECT_EQ(Shown(2), "3. scan3.png\nnot looked at");
  Key(Qt::Key_PageUp);
  ASSERT_EQ(FWindow->Document().Splits.size(), 1u);
  EXPECT_EQ(FWindow->Document().Splits[0].nameinfo, fnSaved);
}

TEST_F(Sitting, AMissingFileShowsAsMissing) {
  const QStringList files = Images(3);
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  Restart();
  std::filesystem::remove(files[1].toStdString());
  Restart();
  ASSERT_EQ(List().Count(), 3u);
  EXPECT_TRUE(List().Entry(1).missing);
  EXPECT_EQ(Shown(1), "2. scan2.png\nmissing");
  // Next passes it by.
  Key(Qt::Key_PageDown);
  EXPECT_EQ(List().Current(), 2);
  EXPECT_EQ(FWindow->Document().SourceName, files[2].toStdString());
}

TEST_F(Sitting, TheCloseQuestionCountsTheScansWithUnsavedSplits) {
  ASSERT_TRUE(OpenAndWait(*FWindow, Images(3)));
  AddSplit(300);
  Key(Qt::Key_PageDown);
  AddSplit(300);
  Key(Qt::Key_PageDown); // looked at, nothing on it
  FPrompter.answers = {TPromptAnswer::No};
  QCloseEvent event;
  QCoreApplication::sendEvent(FWindow.get(), &event);
  EXPECT_FALSE(event.isAccepted());
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0].text, "2 scans have unsaved splits, are you sure to proceed?");

  // A new list asks the same once.
  FPrompter.asked.clear();
  FPrompter.answers = {TPromptAnswer::No};
  EXPECT_FALSE(OpenAndWait(*FWindow, Images(1)));
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(List().Count(), 3u);
}

// Opening reads and detects on the pool: the command returns with the progress window up
// and the scan shown as it was; Escape stops the work and leaves the scan and the list.
// Opened again, the scan comes with every preview, the progress told up to the last one.
TEST_F(Sitting, OpeningWorksOnThePoolAndEscapeKeepsTheScanShown) {
  const QStringList files = Images(2);
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  const QString sample = QString::fromStdString((SamplesDir() / "sample2.jpg").string());
  auto* splash = FWindow->findChild<TfrmSplash*>("frmSplash");
  ASSERT_NE(splash, nullptr);

  ASSERT_TRUE(FWindow->OpenImageFile(sample));
  EXPECT_TRUE(FWindow->Controller().Working());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(FWindow->Document().SourceName, files[0].toStdString());
  QTest::keyClick(FWindow.get(), Qt::Key_Escape);
  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  EXPECT_EQ(FWindow->Document().SourceName, files[0].toStdString());
  EXPECT_EQ(List().Count(), 2u);
  EXPECT_EQ(List().Current(), 0);
  auto* log = FWindow->findChild<QPlainTextEdit*>("mLog");
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->toPlainText().endsWith(QString::fromStdString(std::string(kLoadCancelledLogLine))));
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;

  ASSERT_TRUE(OpenAndWait(*FWindow, sample));
  EXPECT_EQ(FWindow->Document().SourceName, sample.toStdString());
  EXPECT_EQ(List().Count(), 1u);
  const std::size_t found = FWindow->Document().Splits.size();
  ASSERT_GT(found, 0u);
  EXPECT_EQ(FWindow->Document().PreviewImages.size(), found);
  EXPECT_EQ(splash->Text(), "Creating split #" + QString::number(found));
}

// A file of the list that cannot be decoded is reported when it is reached, and moving on
// passes it; the scan shown stays until the next one is at hand.
TEST_F(Sitting, AScanThatCannotBeReadIsReportedAndPassed) {
  const QStringList files = Images(3);
  WriteBytes(files[1].toStdString(), {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0});
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  Key(Qt::Key_PageDown);
  ASSERT_EQ(FPrompter.asked.size(), 1u);
  EXPECT_EQ(FPrompter.asked[0].text.rfind("Error during load, cannot open file!\n", 0), 0u);
  EXPECT_EQ(List().Current(), 2);
  EXPECT_EQ(FWindow->Document().SourceName, files[2].toStdString());
  EXPECT_FALSE(List().Entry(1).missing);
}

// A scan made with the scanner joins the list and is detected on the pool like any other:
// LoadBMP returns at once, the scan shown staying until the new one is detected.
TEST_F(Sitting, AScannedImageIsDetectedOnThePool) {
  const QStringList files = Images(1);
  ASSERT_TRUE(OpenAndWait(*FWindow, files));
  TLoadedImage sample = LoadImageFile(SamplesDir() / "sample2.jpg");
  FWindow->Document().ImageDPI = sample.dpi;
  FWindow->LoadBMP(std::move(sample.raster));
  EXPECT_TRUE(FWindow->Controller().Working());
  EXPECT_EQ(List().Count(), 2u);
  EXPECT_EQ(List().Current(), 0);
  EXPECT_EQ(FWindow->Document().SourceName, files[0].toStdString());

  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  EXPECT_EQ(List().Current(), 1);
  const std::size_t found = FWindow->Document().Splits.size();
  EXPECT_GT(found, 0u);
  EXPECT_EQ(FWindow->Document().PreviewImages.size(), found);
  EXPECT_EQ(Shown(1).section('\n', 1), "detected");
}

// Page Down while the next scan is still being detected in the background waits for it
// from the event loop: the key returns with the progress window up and the scan shown as
// it was; Escape ends the wait there. The next Page Down shows it with its splits.
TEST_F(Sitting, PageDownWaitsForTheNextScanWithTheWindowLive) {
  const std::filesystem::path sample = SamplesDir() / "sample2.jpg";
  for (const char* name : {"a.jpg", "b.jpg"})
    std::filesystem::copy_file(sample, FDir / name);
  ASSERT_TRUE(ShownAfter(FWindow->Controller(), [&] {
    FWindow->OpenImageFiles({QString::fromStdString((FDir / "a.jpg").string()),
                             QString::fromStdString((FDir / "b.jpg").string())});
  }));
  const std::size_t found = FWindow->Document().Splits.size();
  ASSERT_TRUE(List().Entry(1).preparing.Valid()) << "the next scan is still being detected";
  auto* splash = FWindow->findChild<TfrmSplash*>("frmSplash");
  ASSERT_NE(splash, nullptr);

  QApplication::setActiveWindow(FWindow.get());
  FWindow->ScanView()->setFocus();
  QTest::keyClick(FWindow->ScanView(), Qt::Key_PageDown);
  EXPECT_TRUE(FWindow->Controller().Working());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(List().Current(), 0);
  QTest::keyClick(FWindow.get(), Qt::Key_Escape);
  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  EXPECT_EQ(List().Current(), 0);
  EXPECT_EQ(FWindow->Document().SourceName, (FDir / "a.jpg").string());

  Key(Qt::Key_PageDown);
  EXPECT_EQ(List().Current(), 1);
  EXPECT_EQ(FWindow->Document().Splits.size(), found);
  EXPECT_EQ(FWindow->Document().PreviewImages.size(), found);
  EXPECT_TRUE(FPrompter.asked.empty()) << FPrompter.asked.front().text;
}

// Each scan keeps its undo history: back on a scan, its edits can be undone one by one.
TEST_F(Sitting, GoingBackToAScanCanUndoItsEdits) {
  ASSERT_TRUE(OpenAndWait(*FWindow, Images(2)));
  AddSplit(300);
  FWindow->Controller().TurnSplit(0, false);
  Key(Qt::Key_PageDown);
  EXPECT_FALSE(FWindow->Controller().CanUndo());
  Key(Qt::Key_PageUp);
  ASSERT_TRUE(FWindow->Controller().CanUndo());
  FWindow->Controller().UndoSplitEdit();
  ASSERT_EQ(FWindow->Document().Splits.size(), 1u);
  EXPECT_EQ(FWindow->Document().Splits[0].rotate, rotNone);
  FWindow->Controller().UndoSplitEdit();
  EXPECT_TRUE(FWindow->Document().Splits.empty());
  EXPECT_FALSE(FWindow->Controller().CanUndo());
  EXPECT_TRUE(FWindow->Controller().CanRedo());
}

// Save all writes on the pool: the command returns with the progress window up, the
// window live; each file is told as it is written, and the states change once all are.
TEST_F(Sitting, SaveAllWritesOnThePoolTellingEachFile) {
  ASSERT_TRUE(OpenAndWait(*FWindow, Images(1)));
  AddSplit(300);
  AddSplit(700);
  const std::string last = FWindow->Document().Splits[1].filename;
  auto* splash = FWindow->findChild<TfrmSplash*>("frmSplash");
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(FWindow->Controller().SaveAllSplits().outcome, TSaveAllOutcome::Saved);
  EXPECT_TRUE(FWindow->Controller().Working());
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(FWindow->Document().Splits[0].nameinfo, fnAvailable);
  ASSERT_TRUE(WaitForWindowWork(*FWindow));
  EXPECT_EQ(splash->Text(), QString::fromStdString(std::string(kSavingPrefix) + last));
  EXPECT_EQ(splash->Maximum(), 2);
  for (const TFrame& split : FWindow->Document().Splits) {
    EXPECT_EQ(split.nameinfo, fnSaved);
    EXPECT_TRUE(std::filesystem::exists(FDir / "out" / split.filename));
  }
  EXPECT_EQ(Shown(0), "1. scan1.png\nsaved");
}

} // namespace
} // namespace fq::test
